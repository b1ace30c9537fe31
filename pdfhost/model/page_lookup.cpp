// The list of pages is qpdf's, made once from the whole tree. The count and single pages come by
// descent until a caller needs the list, so that one page of a long document costs one path down
// its tree, not a walk of all of it.
#include "core/error_text.h"
#include "model/document.h"
#include "model/page_descent.h"
#include "model/page_tree.h"

#include <new>

namespace qbhost {
namespace {

using namespace qbapi;

bool servedByDescent(const DocState& state) {
    return !state.treeRead && !state.treeError && state.pageCount;
}

// A failure is kept: qpdf may have listed part of a tree before it gave up, and no later call may
// take that part for the whole.
void readWholeTree(DocState& state) {
    if (state.treeError)
        Raise(*state.treeError);
    try {
        ReadPageTree(state, state.repair);
    } catch (const HostError& e) {
        state.treeError = e.code();
        throw;
    } catch (const std::bad_alloc&) {
        state.treeError = err::kNoMemory;
        throw;
    } catch (const std::exception&) {
        state.treeError = err::kBadPageTree;
        Raise(err::kBadPageTree);
    }
    state.treeRead = true;
}

} // namespace

const std::vector<QPDFObjectHandle>& AllPages(DocState& state) {
    if (!state.treeRead)
        readWholeTree(state);
    return state.qpdf->getAllPages();
}

std::size_t PageTotal(DocState& state) {
    if (servedByDescent(state))
        return *state.pageCount;
    return AllPages(state).size();
}

QPDFObjectHandle PageAt(DocState& state, ASInt32 index) {
    if (servedByDescent(state)) {
        if (index < 0 || static_cast<std::size_t>(index) >= *state.pageCount)
            Raise(err::kPageOutOfRange);
        if (std::optional<QPDFObjectHandle> page =
                PageByDescent(*state.qpdf, static_cast<std::size_t>(index)))
            return *page;
    }
    const auto& pages = AllPages(state);
    if (index < 0 || static_cast<std::size_t>(index) >= pages.size())
        Raise(err::kPageOutOfRange);
    return pages[static_cast<std::size_t>(index)];
}

} // namespace qbhost
