// Every check is one qpdf itself would make, or pass, when it lists the whole tree: a path that
// passes them leads to the page the list has at that index (unless a count off the path lies).
#include "model/page_descent.h"

#include "model/page_tree.h"

#include <climits>
#include <new>
#include <set>
#include <vector>

namespace qbhost {
namespace {

struct Kid {
    QPDFObjectHandle object;
    std::size_t count = 1; // pages below it; 1 for a page
    bool node = false;
};

// The count of a node: a /Pages dictionary with a /Kids array and a count a page index can hold.
std::optional<std::size_t> nodeCount(QPDFObjectHandle& node) {
    if (!node.isDictionaryOfType("/Pages") || !node.getKey("/Kids").isArray())
        return std::nullopt;
    QPDFObjectHandle count = node.getKey("/Count");
    if (!count.isInteger() || count.getIntValue() < 0 || count.getIntValue() > INT_MAX)
        return std::nullopt;
    return static_cast<std::size_t>(count.getIntValue());
}

// The root's count, when it is the top node of its tree.
std::optional<std::size_t> rootCount(QPDFObjectHandle& root) {
    if (!root.isIndirect() || !root.isDictionary() || root.hasKey("/Parent"))
        return std::nullopt;
    return nodeCount(root);
}

// kid, when it is a page or a node that names node as its parent.
std::optional<Kid> checkedKid(QPDFObjectHandle& node, QPDFObjectHandle kid) {
    if (!kid.isIndirect() || !kid.isDictionary())
        return std::nullopt;
    QPDFObjectHandle parent = kid.getKey("/Parent");
    if (!parent.isIndirect() || parent.getObjGen() != node.getObjGen())
        return std::nullopt;
    // qpdf's rule: a kid with /Kids is a node, anything else a page.
    if (!kid.hasKey("/Kids"))
        return kid.isDictionaryOfType("/Page") ? std::optional<Kid>(Kid{kid, 1, false})
                                               : std::nullopt;
    std::optional<std::size_t> count = nodeCount(kid);
    if (!count)
        return std::nullopt;
    return Kid{kid, *count, true};
}

// The kids of node, when each checks out, each is named once and their counts add up to count.
std::optional<std::vector<Kid>> checkedKids(QPDFObjectHandle& node, std::size_t count) {
    QPDFObjectHandle kids = node.getKey("/Kids");
    std::vector<Kid> checked;
    std::set<QPDFObjGen> named;
    std::size_t sum = 0;
    for (QPDFObjectHandle item : kids.aitems()) {
        std::optional<Kid> kid = checkedKid(node, item);
        if (!kid || !named.insert(item.getObjGen()).second || kid->count > count - sum)
            return std::nullopt;
        sum += kid->count;
        checked.push_back(std::move(*kid));
    }
    if (sum != count)
        return std::nullopt;
    return checked;
}

std::optional<QPDFObjectHandle> descend(QPDF& qpdf, std::size_t index) {
    QPDFObjectHandle node = qpdf.getRoot().getKey("/Pages");
    std::optional<std::size_t> count = rootCount(node);
    if (!count || index >= *count)
        return std::nullopt;
    std::set<QPDFObjGen> entered = {node.getObjGen()};
    for (std::size_t depth = 1; depth <= kPageTreeDepthLimit; ++depth) {
        std::optional<std::vector<Kid>> kids = checkedKids(node, *count);
        if (!kids)
            return std::nullopt;
        for (Kid& kid : *kids) {
            if (index >= kid.count) {
                index -= kid.count;
                continue;
            }
            if (!kid.node)
                return kid.object;
            if (!entered.insert(kid.object.getObjGen()).second)
                return std::nullopt;
            node = kid.object;
            count = kid.count;
            break;
        }
    }
    return std::nullopt;
}

// qpdf raises on what it cannot read; the whole tree's reading reports that as it always has.
template <class F> auto orNothing(F&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<std::size_t> CountByDescent(QPDF& qpdf) {
    return orNothing([&]() -> std::optional<std::size_t> {
        QPDFObjectHandle root = qpdf.getRoot().getKey("/Pages");
        std::optional<std::size_t> count = rootCount(root);
        if (!count || !checkedKids(root, *count))
            return std::nullopt;
        return count;
    });
}

std::optional<QPDFObjectHandle> PageByDescent(QPDF& qpdf, std::size_t index) {
    return orNothing([&] { return descend(qpdf, index); });
}

} // namespace qbhost
