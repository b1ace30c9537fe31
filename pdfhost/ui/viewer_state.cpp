/*
 * Holds the process-wide viewer model, reached through Viewer(): a menu bar seeded with the
 * standard menus, every menu and item record ever created, alerts, notification registrations and
 * the toolbar. menus_ and items_ own the records and keep them while the state lives; menus and
 * items only point at each other, so detaching an item changes links, not ownership. Lookups, the
 * text dump, visits and runItem all use one depth-first walk of the tree reachable from the bar.
 * forgetExtension cuts an extension's items and notifications loose, and changed() forwards edits
 * to the observer when one is set.
 */
#include "ui/viewer_state.h"

#include "ui/viewer_observer.h"

#include "platform/module.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace qbhost {

// Note, and any value that is not caution, stop or question, prints as "note".
const char* AlertIconName(qbapi::AlertIcon icon) {
    switch (icon) {
    case qbapi::AlertIcon::Caution:
        return "caution";
    case qbapi::AlertIcon::Stop:
        return "stop";
    case qbapi::AlertIcon::Question:
        return "question";
    default:
        return "note";
    }
}

using namespace qbapi;

// Help is the last standard menu, so back() names it. Its About item carries the
// kAboutExtensionsMenu menu only as a submenu, so that menu is reachable through the item, not
// from the bar.
ViewerState::ViewerState() {
    for (const char* title : {"File", "Edit", "View", "Window", "Help"})
        menubar_.menus.push_back(newMenu(title, title, nullptr));
    AVMenu about = newMenu("About Plug-Ins", kAboutExtensionsMenu, nullptr);
    AVMenuItem aboutItem = newItem("About Plug-Ins", "AboutExtensionsItem", about, nullptr);
    AVMenu help = menubar_.menus.back();
    aboutItem->parent = help;
    help->items.push_back(aboutItem);
}

ViewerState::~ViewerState() = default;

// The state keeps ownership and the caller gets a plain pointer. Names are not checked for
// uniqueness, so findMenu returns whichever equal-named menu the walk meets first.
AVMenu ViewerState::newMenu(const std::string& title, const std::string& name, ExtensionID owner) {
    menus_.push_back(std::make_unique<AVMenuRec>());
    AVMenu menu = menus_.back().get();
    menu->title = title;
    menu->name = name;
    menu->owner = owner;
    return menu;
}

AVMenuItem ViewerState::newItem(const std::string& title, const std::string& name, AVMenu submenu,
                                ExtensionID owner) {
    items_.push_back(std::make_unique<AVMenuItemRec>());
    AVMenuItem item = items_.back().get();
    item->title = title;
    item->name = name;
    item->owner = owner;
    item->submenu = submenu;
    return item;
}

namespace {

// Visits every menu reachable from the bar, depth first; stops when visit returns true.
bool walk(const AVMenubarRec& bar, const std::function<bool(AVMenu, int)>& visitMenu,
          const std::function<bool(AVMenuItem, int)>& visitItem) {
    // Depth grows by two per menu level: a top menu is 0, its items 1, their submenu 2 and its
    // items 3. Past depth 32 a branch is cut without error, so menus nested more than 16 submenu
    // levels below the bar are never visited.
    std::function<bool(AVMenu, int)> recurse = [&](AVMenu menu, int depth) {
        if (depth > 32) // menus may be made to contain themselves
            return false;
        if (visitMenu(menu, depth))
            return true;
        for (AVMenuItem item : menu->items) {
            if (visitItem(item, depth + 1))
                return true;
            if (item->submenu && recurse(item->submenu, depth + 2))
                return true;
        }
        return false;
    };
    for (AVMenu menu : bar.menus)
        if (recurse(menu, 0))
            return true;
    return false;
}

} // namespace

// Only the tree reachable from the bar is searched: a menu from newMenu that hangs under no
// reachable item is not found.
AVMenu ViewerState::findMenu(const std::string& name) const {
    AVMenu found = nullptr;
    walk(
        menubar_,
        [&](AVMenu menu, int) {
            if (menu->name == name)
                found = menu;
            return found != nullptr;
        },
        [](AVMenuItem, int) { return false; });
    return found;
}

// An item removed from its menu, or added to a menu the bar cannot reach, is not found.
AVMenuItem ViewerState::findItem(const std::string& name) const {
    AVMenuItem found = nullptr;
    walk(
        menubar_, [](AVMenu, int) { return false; },
        [&](AVMenuItem item, int) {
            if (item->name == name)
                found = item;
            return found != nullptr;
        });
    return found;
}

// An item is cut loose when the extension owns it, or when any of its three procedures lives in
// modulePath. An empty modulePath matches by owner only, and null procedures never match.
void ViewerState::forgetExtension(ExtensionID owner, const std::string& modulePath) {
    auto inModule = [&](const void* proc) {
        return proc != nullptr && !modulePath.empty() && qb::ModulePathOf(proc) == modulePath;
    };
    // Matching items are detached but stay in items_, so pointers that plug-ins still hold remain
    // valid.
    for (auto& item : items_) {
        if (item->owner != owner && !inModule(reinterpret_cast<const void*>(item->execute)) &&
            !inModule(reinterpret_cast<const void*>(item->enabled)) &&
            !inModule(reinterpret_cast<const void*>(item->marked)))
            continue;
        if (item->parent) {
            auto& siblings = item->parent->items;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), item.get()),
                           siblings.end());
            item->parent = nullptr;
        }
        // All three procedures are cleared, not only the matching ones. The item then has no
        // execute procedure and no compute procedure, and it reads as disabled. Its data pointers
        // are left as they were.
        item->execute = nullptr;
        item->enabled = nullptr;
        item->marked = nullptr;
    }
    notifications_.erase(std::remove_if(notifications_.begin(), notifications_.end(),
                                        [&](const Notification& n) {
                                            return n.owner == owner ||
                                                   inModule(reinterpret_cast<const void*>(n.proc));
                                        }),
                         notifications_.end());
}

std::string ViewerState::describeMenus() const {
    std::string text;
    walk(
        menubar_,
        [&](AVMenu menu, int depth) {
            // Two spaces per depth unit: a top menu's item is indented 2 spaces, its submenu 4 and
            // that submenu's items 6.
            text += std::string(static_cast<std::size_t>(depth) * 2, ' ') + "menu " + menu->name +
                    " \"" + menu->title + "\"\n";
            return false;
        },
        [&](AVMenuItem item, int depth) {
            text += std::string(static_cast<std::size_t>(depth) * 2, ' ') + "item " + item->name +
                    " \"" + item->title + "\"\n";
            return false;
        });
    return text;
}

void ViewerState::visitMenus(const std::function<void(AVMenu, int)>& menu,
                             const std::function<void(AVMenuItem, int)>& item) const {
    walk(
        menubar_,
        [&](AVMenu m, int depth) {
            menu(m, depth);
            return false;
        },
        [&](AVMenuItem i, int depth) {
            item(i, depth);
            return false;
        });
}

std::string ViewerState::runItem(const std::string& name) {
    AVMenuItem item = findItem(name);
    if (item == nullptr)
        return "no menu item " + name;
    // The plug-in's procedures are called through plain pointers: nothing of theirs may unwind
    // into the caller.
    try {
        // Same enabled rule as the table's menuItemIsEnabled, so a run from here and a plug-in's
        // query agree.
        bool enabled = item->enabled ? item->enabled(item->enabledData) : item->execute != nullptr;
        if (!enabled)
            return "menu item " + name + " is disabled";
        item->execute(item->executeData);
    } catch (...) {
        return "menu item " + name + " failed";
    }
    // An empty answer means the item ran without throwing.
    return {};
}

void ViewerState::changed() const {
    if (observer)
        observer->viewerChanged();
}

ViewerState& Viewer() {
    // Constructed on the first call; that call also builds the standard menu bar.
    static ViewerState state;
    return state;
}

void HostLog(const std::string& line) {
    std::fprintf(stderr, "qbhost: %s\n", line.c_str());
    // Flushed after each line, so a line is written before the next step runs.
    std::fflush(stderr);
}

} // namespace qbhost
