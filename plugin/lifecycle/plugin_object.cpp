/*
 * Implements the plug-in object hierarchy, whose constructors record the object in process-wide
 * pointers so that host callbacks with no context of their own can find it.
 * SupportPlugIn::Initialise creates the hidden channel window with hooks to the request lock, the
 * command dispatcher and the toolbar refresh, and hides it. It then loads the display name and
 * adds the About item under a maker submenu that the maker's plug-ins share. The About item's
 * execute procedure reaches ShowAbout through CurrentPlugIn, and ShowAbout shows the name and
 * version in a host alert. Destruction destroys the window and clears any pointer that still names
 * this object.
 */
#include "lifecycle/plugin_object.h"

#include "channel/plugin_window.h"
#include "commands/command_table.h"
#include "host/host_services.h"
#include "platform/window.h"
#include "resources/string_table.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace qbsupport {

using namespace qbapi;

namespace {

// Set by the constructors; a destructor clears one only while it still points at the object being
// destroyed.
PlugInBase* gCurrent = nullptr;
SupportPlugIn* gCurrentSupport = nullptr;

// The host calls this through a plain function pointer: nothing may unwind into it.
void AboutProc(void* clientData) {
    try {
        if (PlugInBase* plugin = CurrentPlugIn())
            plugin->ShowAbout(clientData);
    } catch (...) {
    }
}

// The resource's "%s" replaced by text; the format never comes from outside.
std::string FormatWith(const char* format, const char* text) {
    std::string result = format;
    // Only the first "%s" is replaced: "About %s..." with "QB" gives "About QB...".
    std::size_t at = result.find("%s");
    if (at != std::string::npos)
        result.replace(at, 2, text);
    return result;
}

void RefreshCurrentToolbar() {
    if (SupportPlugIn* plugin = CurrentSupportPlugIn())
        plugin->RefreshToolbar();
}

std::string LoadText(uint32_t id, std::size_t limit) {
    std::string text = LoadResourceText(id);
    // Cut to `limit` bytes; ShowAbout uses 127 for each version part.
    return text.size() > limit ? text.substr(0, limit) : text;
}

} // namespace

PlugInBase* CurrentPlugIn() {
    return gCurrent;
}

SupportPlugIn* CurrentSupportPlugIn() {
    return gCurrentSupport;
}

PlugInBase::PlugInBase() {
    gCurrent = this;
}

PlugInBase::~PlugInBase() {
    if (gCurrent == this)
        gCurrent = nullptr;
}

AboutPlugIn::AboutPlugIn() {
    // Zeroed so displayName_ reads as an empty string until Initialise fills it.
    std::memset(displayName_, 0, sizeof displayName_);
}

bool AboutPlugIn::CreateAboutItem(const char* title, const char* name) {
    if (!aboutItem_.Create(title, name))
        return false;
    // The execute procedure gets null client data; AboutProc looks the object up through
    // CurrentPlugIn instead.
    Host().view->menuItemSetExecuteProc(aboutItem_.get(), &AboutProc, nullptr);
    return true;
}

bool AboutPlugIn::AddAboutMenuItem(const char* title, const char* name, int) {
    bool added = false;
    guarded([&] {
        AVMenubar bar = Host().view->appGetMenubar();
        ScopedMenu about;
        // With no menubar or no About-extensions menu, added stays false; ScopedMenu releases any
        // acquired menu on every return path.
        if (bar == nullptr || !about.Acquire(bar, kAboutExtensionsMenu))
            return;
        if (!CreateAboutItem(title, name))
            return;
        Host().view->menuAddMenuItem(about.get(), aboutItem_.get(), kMenuAppendAtEnd);
        added = true;
    });
    return added;
}

void AboutPlugIn::ShowAbout(void*) {
    std::string major = LoadText(kStrMajorVersion, 127);
    std::string minor = LoadText(kStrMinorVersion, 127);
    char text[1024];
    // At most 511 + 17 + 127 + 1 + 127 = 783 characters, so the message always fits the buffer.
    std::snprintf(text, sizeof text, "%s Plugin\n\nVersion %s.%s", displayName_, major.c_str(),
                  minor.c_str());
    guarded([&] { Host().view->alertNote(text); });
}

SupportPlugIn::SupportPlugIn() {
    gCurrentSupport = this;
}

SupportPlugIn::~SupportPlugIn() {
    // Our window procedure goes with our code, so the window cannot outlive the object.
    DestroyPluginWindow(window_);
    window_ = nullptr;
    if (gCurrentSupport == this)
        gCurrentSupport = nullptr;
}

bool SupportPlugIn::Initialise() {
    PluginWindowHooks hooks;
    // requestLock points into this object, while refreshToolbar is a free function that finds the
    // object through CurrentSupportPlugIn.
    hooks.requestLock = &requestLock_;
    hooks.dispatch = &DispatchCommand;
    hooks.refreshToolbar = &RefreshCurrentToolbar;
    window_ = CreatePluginWindow(Process().instance, Process().mainWindow, hooks);
    // The failure text is shown, and false reaches the host through InitCallback.
    if (window_ == nullptr) {
        std::string text = LoadResourceText(kStrWindowFailed);
        guarded([&] { Host().view->alertNote(text.c_str()); });
        return false;
    }
    qb::ShowWindow(window_, qb::SW_HIDE);
    // Copying through "%s" cuts the loaded name to 511 bytes and keeps it terminated.
    std::snprintf(displayName_, sizeof displayName_, "%s", LoadResourceText(kStrDisplayName));
    std::string title = FormatWith(LoadResourceText(kStrAboutMenuTitle), displayName_);
    return AddAboutMenuItem(title.c_str(), kAboutItemName, 1);
}

bool SupportPlugIn::AddAboutMenuItem(const char* title, const char* name, int) {
    bool added = false;
    guarded([&] {
        const AcroViewTable& view = *Host().view;
        AVMenubar bar = view.appGetMenubar();
        ScopedMenu about;
        if (bar == nullptr || !about.Acquire(bar, kAboutExtensionsMenu))
            return;
        // The maker's plug-ins share one submenu; the first one to load makes it.
        ScopedMenu maker;
        if (!maker.Acquire(bar, kMakerAboutMenu)) {
            if (!maker.Create(kMakerAboutTitle, kMakerAboutMenu))
                return;
            // The new maker item opens the new submenu and is appended to About extensions; our
            // reference to it is released once it has been added.
            AVMenuItem makerItem = view.menuItemNew(kMakerAboutTitle, kMakerAboutMenu, maker.get(),
                                                    Process().extension);
            if (makerItem == nullptr)
                return;
            view.menuAddMenuItem(about.get(), makerItem, kMenuAppendAtEnd);
            view.menuItemRelease(makerItem);
        }
        if (!CreateAboutItem(title, name))
            return;
        // Our item goes into the maker submenu, not straight under About extensions as in
        // AboutPlugIn.
        view.menuAddMenuItem(maker.get(), aboutItem_.get(), kMenuAppendAtEnd);
        added = true;
    });
    return added;
}

void SupportPlugIn::RefreshToolbar() {
    guarded([&] {
        // Remove does nothing while no button is held.
        toolButton_.Remove();
        Host().view->toolBarUpdateButtonStates(Host().view->appGetToolBar());
    });
}

} // namespace qbsupport
