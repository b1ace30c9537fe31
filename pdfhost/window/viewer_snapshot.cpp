/*
 * Copies what the window thread shows out of the viewer model: each document's tab with where its
 * pages can be read, the active tab's number, and the menu bar as a tree carrying each item's
 * enabled state. TakeSnapshot gathers all of it, and ItemsEnabled answers later enabled queries by
 * item name.
 */
#include "window/viewer_snapshot.h"

#include "model/document.h"
#include "render/pdf_bytes.h"
#include "ui/viewer_documents.h"
#include "ui/viewer_state.h"

#include <qpdf/Buffer.hh>

#include <algorithm>

namespace qbhost {
namespace {

using namespace qbapi;

constexpr int kMaxMenuDepth = 16; // menus may be made to contain themselves

// Asks the item's own enabled test when it has one; otherwise an item counts as enabled exactly
// when it has something to execute. A test that throws counts as disabled.
bool itemEnabled(AVMenuItem item) {
    try {
        return item->enabled ? item->enabled(item->enabledData) != 0 : item->execute != nullptr;
    } catch (...) {
        return false;
    }
}

MenuNode menuNode(AVMenu menu, int depth) {
    MenuNode node;
    node.title = menu->title;
    node.name = menu->name;
    // Past the cap a menu keeps its title and name but lists no items, so a menu containing itself
    // yields at most 18 levels (depths 0 to 17) instead of endless recursion.
    if (depth > kMaxMenuDepth)
        return node;
    for (AVMenuItem item : menu->items) {
        MenuNode child = item->submenu ? menuNode(item->submenu, depth + 1) : MenuNode{};
        // The item's own title and name replace the submenu's, and a submenu entry is always shown
        // enabled.
        child.title = item->title;
        child.name = item->name;
        child.isItem = item->submenu == nullptr;
        child.enabled = item->submenu != nullptr || itemEnabled(item);
        node.children.push_back(std::move(child));
    }
    return node;
}

} // namespace

DocumentSource SourceOf(AVDoc doc) {
    DocumentSource source;
    DocState& state = *doc->pdDoc->state;
    PdfBytes bytes = FileSource(state);
    // A document still as read is shown from its file; otherwise its saved bytes are copied into a
    // shared string that the window thread can keep.
    if (!bytes.path.empty()) {
        source.path = bytes.path;
        return source;
    }
    try {
        bytes = SavedBytes(state);
        source.bytes = std::make_shared<const std::string>(
            reinterpret_cast<const char*>(bytes.bytes->getBuffer()), bytes.bytes->getSize());
    } catch (const std::exception&) {
        // Shown as a document without pages.
    }
    return source;
}

ViewerSnapshot TakeSnapshot() {
    ViewerSnapshot snapshot;
    std::vector<AVDoc> docs = ViewerDocs().inOrder();
    std::sort(docs.begin(), docs.end(), [](AVDoc a, AVDoc b) { return a->number < b->number; });
    for (AVDoc doc : docs)
        snapshot.tabs.push_back(TabSnapshot{doc->number, doc->title, SourceOf(doc)});
    AVDoc active = ViewerDocs().active();
    snapshot.activeNumber = active ? active->number : 0;
    for (AVMenu menu : Viewer().menubar()->menus)
        snapshot.menus.push_back(menuNode(menu, 0));
    return snapshot;
}

std::vector<bool> ItemsEnabled(const std::vector<std::string>& names) {
    std::vector<bool> enabled;
    for (const std::string& name : names) {
        AVMenuItem item = Viewer().findItem(name);
        enabled.push_back(item != nullptr && item->submenu == nullptr && itemEnabled(item));
    }
    return enabled;
}

} // namespace qbhost
