/*
 * Loads shared libraries with dlopen, looks up their exports by name or by ordinal, and maps an
 * address back to the file it was loaded from. Name lookups are limited to the module itself, so a
 * symbol found only in a dependency counts as missing. Ordinal lookups go through that same name
 * lookup to find a table the module exports under a fixed symbol, then scan it.
 */
#include "platform/module.h"

#include "platform/ordinal_table.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace qb {

std::optional<Module> Module::Load(const std::string& path, std::string* error) {
    // Clears any earlier loader error, so the dlerror call after a failed dlopen describes this
    // call only.
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error) {
            const char* message = dlerror();
            *error = message ? message : "cannot load " + path;
        }
        return std::nullopt;
    }
    return Module(handle, path);
}

namespace {

// dlsym also searches the libraries a module depends on; a module answers only for its own.
bool belongsTo(void* handle, const void* address) {
    // True only when dlinfo gives the module's own link map entry and dladdr1 reports the very
    // same entry as the owner of the address, compared by pointer.
    link_map* own = nullptr;
    link_map* owner = nullptr;
    Dl_info info{};
    return address && dlinfo(handle, RTLD_DI_LINKMAP, &own) == 0 &&
           dladdr1(address, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) != 0 &&
           owner == own;
}

} // namespace

void* Module::Symbol(const char* name) const {
    if (!handle_ || !name)
        return nullptr;
    void* address = dlsym(handle_.get(), name);
    return belongsTo(handle_.get(), address) ? address : nullptr;
}

void* Module::Ordinal(uint32_t ordinal) const {
    if (ordinal == 0)
        return nullptr;
    const auto* table = static_cast<const QbOrdinalEntry*>(Symbol(QB_ORDINAL_TABLE_SYMBOL));
    if (!table)
        return nullptr;
    // The scan stops at an entry with ordinal 0 or after kMaxOrdinalEntries entries, whichever
    // comes first, and the first match wins; ordinal 0 is refused above because it marks the end.
    for (std::size_t i = 0; i < kMaxOrdinalEntries && table[i].ordinal != 0; ++i)
        if (table[i].ordinal == ordinal)
            return table[i].address;
    return nullptr;
}

std::string ModulePathOf(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    if (!address || dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0)
        return {};
    char resolved[PATH_MAX];
    if (!map || !map->l_name || !*map->l_name) {
        // The main program has no name of its own in the loader's list.
        ssize_t length = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
        // readlink writes no terminating zero, so the returned length bounds the string; an error
        // or empty link gives an empty path.
        if (length <= 0)
            return {};
        return std::string(resolved, static_cast<std::size_t>(length));
    }
    // realpath resolves links and relative parts; when it fails, the loader's own name is returned
    // unchanged.
    if (realpath(map->l_name, resolved))
        return resolved;
    return map->l_name;
}

} // namespace qb
