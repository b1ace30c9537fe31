#include "model/pages.h"

#include "core/translate.h"
#include "support/fixed_math.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

namespace qbhost {
namespace {

using namespace qbapi;

// Where a page goes for "after this page": -1 (front) .. count-1, or kLastPage.
ASInt32 insertionIndex(DocState& state, ASInt32 afterPage) {
    auto count = static_cast<ASInt32>(AllPages(state).size());
    if (afterPage == kLastPage)
        return count;
    if (afterPage < kBeforeFirstPage || afterPage >= count)
        Raise(err::kPageOutOfRange);
    return afterPage + 1;
}

// Inserts page (of this document, or foreign: qpdf copies it) so that it gets position index.
void insertAt(DocState& state, QPDFObjectHandle page, ASInt32 index) {
    const auto& pages = AllPages(state);
    if (static_cast<std::size_t>(index) >= pages.size()) {
        state.qpdf->addPage(page, false);
    } else {
        QPDFObjectHandle before = pages[static_cast<std::size_t>(index)];
        state.qpdf->addPageAt(page, true, before);
    }
}

// Copies of foreign pages inserted from index on, without their beads (/B): a bead leads
// through its thread to other pages, which qpdf leaves out (null) of a page's copy. The beads
// come along with the threads, once every page has its copy. The source keeps its own.
std::vector<QPDFObjectHandle>
insertForeign(DocState& state, const std::vector<QPDFObjectHandle>& pages, ASInt32 index) {
    std::vector<QPDFObjectHandle> copies;
    for (QPDFObjectHandle page : pages) {
        QPDFObjectHandle beads = page.getKey("/B");
        page.removeKey("/B");
        insertAt(state, page, index);
        if (!beads.isNull())
            page.replaceKey("/B", beads);
        copies.push_back(AllPages(state)[static_cast<std::size_t>(index++)]);
    }
    return copies;
}

// The page's beads, copied with the threads already, listed on its copy.
void copyBeads(DocState& state, QPDFObjectHandle page, QPDFObjectHandle copy) {
    QPDFObjectHandle beads = page.getKey("/B");
    if (!beads.isArray())
        return;
    QPDFObjectHandle list = QPDFObjectHandle::newArray();
    for (QPDFObjectHandle bead : beads.aitems())
        if (bead.isIndirect())
            list.appendItem(state.qpdf->copyForeignObject(bead));
    copy.replaceKey("/B", list);
}

QPDFObjectHandle rectArray(const ASFixedRect& box) {
    return QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
        FixedToFloat(std::min(box.left, box.right)), FixedToFloat(std::min(box.top, box.bottom)),
        FixedToFloat(std::max(box.left, box.right)), FixedToFloat(std::max(box.top, box.bottom))));
}

} // namespace

ASInt32 PageCount(PDDoc doc) {
    DocState& state = OpenState(doc);
    return Translate([&] { return static_cast<ASInt32>(PageTotal(state)); });
}

PDPage AcquirePage(PDDoc doc, ASInt32 index) {
    DocState& state = OpenState(doc);
    return Translate([&] { return new PDPageRec{doc->state, doc, PageAt(state, index), index}; });
}

void ReleasePage(PDPage page) {
    delete page;
}

ASInt32 PageNumber(PDPage page) {
    DocState& state = PageState(page);
    return Translate([&] {
        // Until the tree is read whole nothing can have moved a page: only the calls that need
        // the whole list, or hand out Cos handles, change the tree, and they read it first.
        if (!state.treeRead && !state.treeError && page->index >= 0)
            return page->index;
        const auto& pages = AllPages(state);
        for (std::size_t i = 0; i < pages.size(); ++i)
            if (pages[i].getObjGen() == page->page.getObjGen())
                return static_cast<ASInt32>(i);
        return -1;
    });
}

PDPage CreatePage(PDDoc doc, ASInt32 afterPage, ASFixedRect mediaBox) {
    DocState& state = OpenState(doc);
    return Translate([&] {
        ASInt32 index = insertionIndex(state, afterPage);
        QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
        dict.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        dict.replaceKey("/MediaBox", rectArray(mediaBox));
        dict.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
        QPDFObjectHandle page = state.qpdf->makeIndirectObject(dict);
        insertAt(state, page, index);
        state.modified = true;
        return new PDPageRec{doc->state, doc, page};
    });
}

void InsertPages(PDDoc doc, ASInt32 afterPage, PDDoc source, ASInt32 firstPage, ASInt32 pageCount,
                 ASUns16 flags) {
    DocState& state = OpenState(doc);
    DocState& from = OpenState(source);
    Translate([&] {
        ASInt32 index = insertionIndex(state, afterPage);
        auto sourceCount = static_cast<ASInt32>(AllPages(from).size());
        if (firstPage < 0 || firstPage >= sourceCount)
            Raise(err::kPageOutOfRange);
        if (pageCount < 0 || pageCount > sourceCount - firstPage)
            pageCount = sourceCount - firstPage; // "to the end", as a negative count asks
        // Copy the source's inherited attributes down first, so pages keep their look. That
        // changes the source's objects: it is not reused.
        from.tainted = true;
        QPDFPageDocumentHelper(*from.qpdf).pushInheritedAttributesToPage();
        std::vector<QPDFObjectHandle> pages(AllPages(from).begin() + firstPage,
                                            AllPages(from).begin() + firstPage + pageCount);
        if (&state == &from) {
            for (QPDFObjectHandle page : pages)
                insertAt(state, state.qpdf->makeIndirectObject(page.shallowCopy()), index++);
        } else {
            std::vector<QPDFObjectHandle> copies = insertForeign(state, pages, index);
            if (flags & kInsertBookmarks)
                AppendOutlines(state, from);
            if (flags & kInsertThreads) {
                AppendThreads(state, from);
                for (std::size_t i = 0; i < pages.size(); ++i)
                    copyBeads(state, pages[i], copies[i]);
            }
        }
        state.modified = true;
    });
}

void DeletePages(PDDoc doc, ASInt32 firstPage, ASInt32 lastPage) {
    DocState& state = OpenState(doc);
    Translate([&] {
        auto count = static_cast<ASInt32>(AllPages(state).size());
        if (lastPage == kLastPage)
            lastPage = count - 1;
        if (firstPage < 0 || firstPage >= count || lastPage < 0 || lastPage >= count)
            Raise(err::kPageOutOfRange);
        if (lastPage < firstPage)
            Raise(err::kBadPageRange);
        std::vector<QPDFObjectHandle> doomed(AllPages(state).begin() + firstPage,
                                             AllPages(state).begin() + lastPage + 1);
        for (QPDFObjectHandle& page : doomed)
            state.qpdf->removePage(page);
        state.modified = true;
    });
}

void MovePage(PDDoc doc, ASInt32 afterPage, ASInt32 pageToMove) {
    DocState& state = OpenState(doc);
    Translate([&] {
        QPDFObjectHandle page = PageAt(state, pageToMove);
        ASInt32 index = insertionIndex(state, afterPage);
        if (index == pageToMove || index == pageToMove + 1)
            return; // already there
        state.qpdf->removePage(page);
        insertAt(state, page, index > pageToMove ? index - 1 : index);
        state.modified = true;
    });
}

} // namespace qbhost
