// The plug-in object: created once at the handshake, initialised by the host, destroyed at
// unload. SupportPlugIn owns the request lock and the hidden window of the call channel.
#pragma once

#include "lifecycle/menu_holders.h"

#include <mutex>

struct QbWindow;

namespace qbsupport {

constexpr const char* kMakerAboutMenu = "KORV:Korv_About";
constexpr const char* kMakerAboutTitle = "Korv Plugins...";
constexpr const char* kAboutItemName = "KORV:Farcast_About";

class PlugInBase {
public:
    PlugInBase();
    virtual ~PlugInBase();
    PlugInBase(const PlugInBase&) = delete;
    PlugInBase& operator=(const PlugInBase&) = delete;

    virtual bool Initialise() { return true; }
    virtual bool AddAboutMenuItem(const char* title, const char* name, int flag) = 0;
    virtual void ShowAbout(void* clientData) = 0;

protected:
    uint32_t notifications_ = 0; // no notification is registered
};

class AboutPlugIn : public PlugInBase {
public:
    AboutPlugIn();
    bool AddAboutMenuItem(const char* title, const char* name, int flag) override;
    void ShowAbout(void* clientData) override;
    const char* displayName() const { return displayName_; }

protected:
    // Creates our About item and lets it call ShowAbout; false on any failure.
    bool CreateAboutItem(const char* title, const char* name);

    char displayName_[512];
    MenuItemHolder aboutItem_;
};

class SupportPlugIn : public AboutPlugIn {
public:
    SupportPlugIn();
    ~SupportPlugIn() override;

    bool Initialise() override;
    bool AddAboutMenuItem(const char* title, const char* name, int flag) override;

    std::recursive_mutex& requestLock() { return requestLock_; }
    QbWindow* window() const { return window_; }
    // Takes our toolbar button off (none is made) and refreshes the toolbar's states.
    void RefreshToolbar();

private:
    MenuItemHolder secondItem_;
    ToolButtonHolder toolButton_;
    QbWindow* window_ = nullptr;
    std::recursive_mutex requestLock_;
};

// The plug-in object of this process; null before the handshake and after unload.
PlugInBase* CurrentPlugIn();
SupportPlugIn* CurrentSupportPlugIn();

} // namespace qbsupport
