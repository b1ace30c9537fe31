// Shared objects loaded at run time (LoadLibrary/GetProcAddress), lookup by name or by the
// ordinal table a library exports (see ordinal_table.h), and the path of a loaded module.
#pragma once

#include "platform/handles.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qb {

class Module {
public:
    // Loads the shared object at `path` (all symbols bound now, kept local). Empty on failure,
    // with the loader's message in *error when given.
    static std::optional<Module> Load(const std::string& path, std::string* error = nullptr);

    Module(Module&& other) noexcept = default;
    Module& operator=(Module&& other) noexcept = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Address of the symbol `name` that the module itself exports; null when absent (also when
    // only a library it depends on has it).
    void* Symbol(const char* name) const;
    // Address of the entry with `ordinal` in the library's ordinal table; null when the library
    // has no table, the ordinal is 0 or it is not listed.
    void* Ordinal(uint32_t ordinal) const;
    const std::string& path() const { return path_; }

    template <typename Function> Function SymbolAs(const char* name) const {
        return reinterpret_cast<Function>(Symbol(name));
    }
    template <typename Function> Function OrdinalAs(uint32_t ordinal) const {
        return reinterpret_cast<Function>(Ordinal(ordinal));
    }

private:
    Module(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}

    ModuleHandle handle_;
    std::string path_;
};

// Longest ordinal table the loader reads before giving up on a missing end marker.
constexpr std::size_t kMaxOrdinalEntries = 65536;

// Path of the loaded module (program or shared object) that contains `address`; empty when none.
std::string ModulePathOf(const void* address);

} // namespace qb
