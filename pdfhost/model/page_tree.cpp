// The page tree is walked with a stack of our own, so that its depth costs memory, not the
// call stack, and each node is entered once, so that loops end.
#include "model/page_tree.h"

#include "core/error_text.h"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

namespace qbhost {
namespace {

using namespace qbapi;

// Page attributes a page takes from its ancestors.
constexpr std::array<const char*, 4> kInheritable = {"/Resources", "/MediaBox", "/CropBox",
                                                     "/Rotate"};
using Inherited = std::array<QPDFObjectHandle, kInheritable.size()>;

struct Leaf {
    QPDFObjectHandle page;
    Inherited inherited; // from the nearest node below the root that has each
};

struct Walk {
    // In order; a page named twice comes twice, and qpdf makes the second a copy of its own.
    std::vector<Leaf> leaves;
    bool damaged = false; // a node reached twice: a kid naming a node above it, or a shared one
    std::size_t depth = 0;
};

struct Frame {
    QPDFObjectHandle kids;
    int next = 0;
    Inherited inherited;
};

// qpdf's rule: a kid with /Kids is a node, anything else a page.
bool isNode(QPDFObjectHandle& object) {
    return object.isDictionary() && object.hasKey("/Kids");
}

Walk walkTree(QPDFObjectHandle root) {
    Walk walk;
    std::set<QPDFObjGen> nodes;
    std::vector<Frame> stack;
    auto enter = [&](QPDFObjectHandle node, Inherited inherited) {
        if (node.isIndirect() && !nodes.insert(node.getObjGen()).second) {
            walk.damaged = true;
            return;
        }
        for (std::size_t i = 0; i < kInheritable.size(); ++i)
            if (!stack.empty() && node.hasKey(kInheritable[i]))
                inherited[i] = node.getKey(kInheritable[i]);
        stack.push_back(Frame{node.getKey("/Kids"), 0, std::move(inherited)});
        walk.depth = std::max(walk.depth, stack.size());
    };
    enter(root, Inherited{});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (!top.kids.isArray() || top.next >= top.kids.getArrayNItems()) {
            stack.pop_back();
            continue;
        }
        QPDFObjectHandle kid = top.kids.getArrayItem(top.next++);
        if (isNode(kid))
            enter(kid, top.inherited);
        else
            walk.leaves.push_back(Leaf{kid, top.inherited});
    }
    return walk;
}

// The file's page objects in object order, for a tree that leads to none of them.
std::vector<Leaf> strayPages(QPDF& qpdf) {
    std::vector<Leaf> leaves;
    for (QPDFObjectHandle object : qpdf.getAllObjects())
        if (object.isDictionaryOfType("/Page"))
            leaves.push_back(Leaf{object, Inherited{}});
    return leaves;
}

void rebuildFlat(QPDF& qpdf, QPDFObjectHandle root, const std::vector<Leaf>& leaves) {
    QPDFObjectHandle kids = QPDFObjectHandle::newArray();
    for (const Leaf& leaf : leaves) {
        QPDFObjectHandle page = leaf.page;
        if (!page.isDictionary())
            continue; // a dangling kid of the damaged tree
        for (std::size_t i = 0; i < kInheritable.size(); ++i)
            if (leaf.inherited[i].isInitialized() && !page.hasKey(kInheritable[i]))
                page.replaceKey(kInheritable[i], leaf.inherited[i]);
        page.replaceKey("/Parent", root);
        kids.appendItem(page);
    }
    root.replaceKey("/Kids", kids);
    root.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(leaves.size())));
    qpdf.updateAllPagesCache();
}

} // namespace

void ReadPageTree(DocState& state, bool repair) {
    QPDF& qpdf = *state.qpdf;
    QPDFObjectHandle root = qpdf.getRoot().getKey("/Pages");
    // A root that is no node, or not the top of its tree, is qpdf's to sort out.
    if (isNode(root) && !root.hasKey("/Parent")) {
        Walk walk = walkTree(root);
        if (walk.damaged && !repair)
            Raise(err::kBadPageTree);
        if (walk.damaged && walk.leaves.empty())
            walk.leaves = strayPages(qpdf);
        if (walk.damaged && walk.leaves.empty())
            Raise(err::kBadPageTree);
        if (walk.damaged || walk.depth > kPageTreeDepthLimit)
            rebuildFlat(qpdf, root, walk.leaves);
    }
    qpdf.getAllPages();
}

} // namespace qbhost
