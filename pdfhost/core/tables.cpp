/*
 * Keeps a registry of function tables keyed by name, each with the highest version it answers,
 * guarded by one mutex. It also builds the core table, whose getTable entry turns an atom back
 * into its string before looking that name up. Registering a name again replaces the earlier
 * entry.
 */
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

// A callback is just the procedure pointer itself, so destroying one has nothing to release.
qbapi::ASCallback callbackCreate(void* proc) {
    return proc;
}
void callbackDestroy(qbapi::ASCallback) {}

qbapi::CoreTable coreTable() {
    qbapi::CoreTable t{};
    t.raise = [](qbapi::ErrorCode code) { Raise(code); };
    t.currentErrorCode = &CurrentErrorCode;
    t.atomFromString = &AtomFromString;
    t.atomGetString = &AtomGetString;
    t.atomExistsForString = [](const char* text) -> qbapi::ASBool { return AtomExists(text); };
    t.callbackCreate = &callbackCreate;
    t.callbackDestroy = &callbackDestroy;
    t.getTable = &getTable;
    return t;
}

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
    // Requests at or below the registered version get the table. For example, with a table
    // registered at 2, requests for 1 or 2 get it and a request for 3 gets nullptr.
    if (found == registry().end() || version > found->second.version)
        return nullptr;
    return found->second.table;
}

const qbapi::CoreTable& CoreTableInstance() {
    // Built on the first call; every later call returns the same table.
    static const qbapi::CoreTable core = coreTable();
    return core;
}

} // namespace qbhost
