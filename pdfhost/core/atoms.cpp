/*
 * Interns strings for the whole process. Each new text gets the next free number, which is its
 * position in a deque, and a hash map gives the reverse lookup from text to number. One mutex
 * guards both containers, and no entry is ever removed.
 */
#include "core/atoms.h"

#include "core/error_text.h"

#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qbhost {
namespace {

struct AtomTable {
    std::mutex mutex;
    std::deque<std::string> strings; // deque: stable addresses for atomGetString
    std::unordered_map<std::string, qbapi::ASAtom> numbers;
};

AtomTable& table() {
    static AtomTable t;
    return t;
}

} // namespace

qbapi::ASAtom AtomFromString(const char* text) {
    if (text == nullptr)
        return qbapi::kNullAtom;
    AtomTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto found = t.numbers.find(text);
    if (found != t.numbers.end())
        return found->second;
    // Numbers run from 0 up to kNullAtom - 1, so kNullAtom is never handed out as a real atom; the
    // first text gets 0, the second gets 1.
    if (t.strings.size() >= qbapi::kNullAtom)
        Raise(qbapi::err::kNoMemory);
    auto atom = static_cast<qbapi::ASAtom>(t.strings.size());
    t.strings.emplace_back(text);
    t.numbers.emplace(t.strings.back(), atom);
    return atom;
}

const char* AtomGetString(qbapi::ASAtom atom) {
    AtomTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Strings are only appended, and push_back on a deque leaves existing elements in place, so
    // the returned pointer stays valid after the lock is released.
    return atom < t.strings.size() ? t.strings[atom].c_str() : nullptr;
}

bool AtomExists(const char* text) {
    if (text == nullptr)
        return false;
    AtomTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.numbers.count(text) != 0;
}

} // namespace qbhost
