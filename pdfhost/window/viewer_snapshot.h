// What the window thread may know of the viewer model: a copy taken on the UI thread, so that
// the window never touches the model itself.
#pragma once

#include "pdfhost/api/acro_view.h"

#include <memory>
#include <string>
#include <vector>

namespace qbhost {

// Where the window reads a document's pages: its file while it is as read, else its bytes.
struct DocumentSource {
    std::string path;
    std::shared_ptr<const std::string> bytes;
};

struct TabSnapshot {
    int number = 0;
    std::string title;
    DocumentSource source;
};

struct MenuNode {
    std::string title;
    std::string name; // an item's name, for running it
    bool enabled = true;
    bool isItem = false;
    std::vector<MenuNode> children;
};

struct ViewerSnapshot {
    std::vector<TabSnapshot> tabs; // in opening order
    int activeNumber = 0;          // 0: none
    std::vector<MenuNode> menus;   // the menu bar
};

// Both read the model and call the plug-ins' enabled tests: UI thread only.
DocumentSource SourceOf(qbapi::AVDoc doc);
ViewerSnapshot TakeSnapshot();
// The enabled test of each named item, as it answers now; false for a name the bar lacks.
std::vector<bool> ItemsEnabled(const std::vector<std::string>& names);

} // namespace qbhost
