#include "edit/page_content.h"

#include "edit/content_parse.h"
#include "edit/content_write.h"
#include "edit/page_resources.h"
#include "support/deflate.h"

#include <qpdf/Pl_String.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <map>

namespace qbhost::edit {

using namespace qbapi;

namespace {

struct PageEntry {
    ContentPtr content;
    std::string contentsKey; // what /Contents was when content was read or written
    int acquired = 0;
};

struct DocCache {
    std::weak_ptr<DocState> owner;
    std::map<QPDFObjGen, PageEntry> pages;
};

// Keyed by address; the weak owner tells a closed or freed document from a new one there.
std::map<const DocState*, DocCache>& caches() {
    static std::map<const DocState*, DocCache> c;
    return c;
}

void dropStale() {
    auto& all = caches();
    for (auto it = all.begin(); it != all.end();) {
        auto owner = it->second.owner.lock();
        if (!owner || owner->closed)
            it = all.erase(it);
        else
            ++it;
    }
}

DocCache& cacheFor(const std::shared_ptr<DocState>& state) {
    dropStale();
    DocCache& cache = caches()[state.get()];
    if (cache.owner.lock() != state) {
        cache.pages.clear();
        cache.owner = state;
    }
    return cache;
}

std::string contentsKey(QPDFObjectHandle page) {
    QPDFObjectHandle contents = page.getKey("/Contents");
    if (contents.isIndirect())
        return contents.getObjGen().unparse(' ');
    return contents.isNull() ? std::string() : contents.unparse();
}

ContentPtr readContent(QPDFObjectHandle page) {
    QPDFPageObjectHelper helper(page);
    std::string bytes;
    if (!page.getKey("/Contents").isNull()) {
        Pl_String sink("page content", nullptr, bytes);
        helper.pipeContents(&sink);
    }
    return ParseContent(bytes, helper.getAttribute("/Resources", false));
}

PageEntry* findEntry(PDPage page) {
    PageState(page);
    auto found = caches().find(page->state.get());
    if (found == caches().end() || found->second.owner.lock() != page->state)
        return nullptr;
    auto entry = found->second.pages.find(page->page.getObjGen());
    return entry == found->second.pages.end() ? nullptr : &entry->second;
}

} // namespace

ContentList& AcquirePageContent(PDPage page) {
    // Content handed out can be changed and left uncommitted: the document is not reused.
    PageState(page).tainted = true;
    PageEntry& entry = cacheFor(page->state).pages[page->page.getObjGen()];
    std::string key = contentsKey(page->page);
    if (!entry.content || entry.contentsKey != key) {
        // First use, or the page's streams were replaced behind the editor's back.
        entry.content = readContent(page->page);
        entry.contentsKey = key;
    }
    ++entry.acquired;
    return *entry.content;
}

void ReleasePageContent(PDPage page) {
    PageEntry* entry = findEntry(page);
    if (entry && entry->acquired > 0)
        --entry->acquired;
}

void CommitPageContent(PDPage page) {
    PageEntry* entry = findEntry(page);
    if (entry == nullptr || entry->acquired == 0)
        Raise(err::kBadParameter);
    DocState& state = PageState(page);
    PrepareCommit(*entry->content);
    PageResources names(page->page);
    std::string bytes;
    WriteList(*entry->content, bytes, names);
    // Compressed here, once: the writer would compress it anew in each of its passes, with
    // zlib's default tables, far larger than a page's content needs.
    QPDFObjectHandle stream = state.qpdf->newStream();
    stream.replaceStreamData(Deflate(bytes), QPDFObjectHandle::newName("/FlateDecode"),
                             QPDFObjectHandle::newNull());
    page->page.replaceKey("/Contents", stream);
    entry->contentsKey = contentsKey(page->page);
    state.modified = true;
}

} // namespace qbhost::edit
