/*
 * Finds or assigns the resource name an object has on one page. nameFor first looks through the
 * page's effective resources, inherited ones included, for an entry holding the same object, and
 * on a hit leaves the page untouched. Only on a miss does it give the page its own /Resources
 * dictionary, replace an indirect category subdictionary with a direct copy, and add the object
 * under the first free name with the category's prefix.
 */
#include "edit/page_resources.h"

#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstring>

namespace qbhost::edit {

namespace {

// Indirect objects match only by object and generation number, so an indirect object never matches
// a direct one with the same contents; two direct objects match when their unparsed text is equal.
bool sameObject(QPDFObjectHandle a, QPDFObjectHandle b) {
    if (a.isIndirect() || b.isIndirect())
        return a.isIndirect() && b.isIndirect() && a.getObjGen() == b.getObjGen();
    return a.unparse() == b.unparse();
}

// Returns the first key holding obj, without its leading slash, or an empty string when dict is
// not a dictionary or has no such entry.
std::string findName(QPDFObjectHandle dict, QPDFObjectHandle obj) {
    if (!dict.isDictionary())
        return {};
    for (const auto& [key, value] : dict.ditems())
        if (sameObject(value, obj))
            return key.substr(1);
    return {};
}

// /XObject and any category not listed here fall back to QBX.
const char* prefixFor(const char* category) {
    if (std::strcmp(category, "/ExtGState") == 0)
        return "QBGS";
    if (std::strcmp(category, "/ColorSpace") == 0)
        return "QBCS";
    if (std::strcmp(category, "/Properties") == 0)
        return "QBMC";
    if (std::strcmp(category, "/Font") == 0)
        return "QBF";
    return "QBX";
}

} // namespace

std::string PageResources::nameFor(const char* category, QPDFObjectHandle obj) {
    QPDFPageObjectHelper helper(page_);
    // The first lookup does not copy anything, so a name that already exists, even in inherited
    // resources, is reused without changing the page.
    QPDFObjectHandle current = helper.getAttribute("/Resources", false);
    if (current.isDictionary()) {
        std::string found = findName(current.getKey(category), obj);
        if (!found.empty())
            return found;
    }
    // From here on the page gets its own copy of inherited resources; a missing or non-dictionary
    // entry is replaced by an empty dictionary.
    QPDFObjectHandle resources = helper.getAttribute("/Resources", true);
    if (!resources.isDictionary()) {
        resources = QPDFObjectHandle::newDictionary();
        page_.replaceKey("/Resources", resources);
    }
    QPDFObjectHandle sub = resources.getKey(category);
    if (!sub.isDictionary())
        sub = QPDFObjectHandle::newDictionary();
    else if (sub.isIndirect())
        sub = sub.shallowCopy(); // may be shared with other pages
    // The subdictionary is always stored back, so the new key lands in this page's copy.
    resources.replaceKey(category, sub);

    std::string prefix = prefixFor(category);
    // Counts up from 1 to the first free key: with QBF1 and QBF2 taken, a font becomes QBF3.
    for (int n = 1;; ++n) {
        std::string name = prefix + std::to_string(n);
        if (!sub.hasKey("/" + name)) {
            sub.replaceKey("/" + name, obj);
            return name;
        }
    }
}

} // namespace qbhost::edit
