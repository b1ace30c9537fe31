#include "core/tables.h"

#include "core/atoms.h"
#include "core/error_text.h"

#include <map>
#include <mutex>

namespace qbhost {
namespace {

struct Entry {
    qbapi::ASUns32 version;
    const void* table;
};

std::mutex gMutex;
std::map<std::string, Entry>& registry() {
    static std::map<std::string, Entry> r;
    return r;
}

const void* getTable(qbapi::ASAtom name, qbapi::ASUns32 version) {
    const char* text = AtomGetString(name);
    return text ? LookupTable(text, version) : nullptr;
}

qbapi::ASCallback callbackCreate(void* proc) {
    return proc;
}
void callbackDestroy(qbapi::ASCallback) {}

} // namespace

void RegisterTable(const std::string& name, qbapi::ASUns32 version, const void* table) {
    std::lock_guard<std::mutex> lock(gMutex);
    registry()[name] = Entry{version, table};
}

void UnregisterTable(const std::string& name) {
    std::lock_guard<std::mutex> lock(gMutex);
    registry().erase(name);
}

const void* LookupTable(const std::string& name, qbapi::ASUns32 version) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto found = registry().find(name);
    if (found == registry().end() || version > found->second.version)
        return nullptr;
    return found->second.table;
}

const qbapi::CoreTable& CoreTableInstance() {
    static const qbapi::CoreTable core = {
        [](qbapi::ErrorCode code) { Raise(code); },
        &CurrentErrorCode,
        &AtomFromString,
        &AtomGetString,
        [](const char* text) -> qbapi::ASBool { return AtomExists(text); },
        &callbackCreate,
        &callbackDestroy,
        &getTable,
    };
    return core;
}

} // namespace qbhost
