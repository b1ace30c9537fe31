// The host's visible main window: GTK 3 on a thread of its own, so that drawing pages never
// holds up the UI thread that serves the channel. The UI thread tells it of the viewer model's
// changes through snapshots; it asks the UI thread for what users do (activate or close a tab,
// run a menu item) through messages to the host's main window.
#pragma once

#include "ui/viewer_observer.h"

#include <memory>

struct QbWindow;

namespace qbhost {

// Sent to the host's main window: run the actions the window queued for the UI thread.
constexpr unsigned kMsgWindowActions = 0x0400 + 4; // WM_USER + 4

class ViewerWindow final : public ViewerObserver {
public:
    // Opens the display and shows the window; nullptr (with a log line) when there is no
    // display to open. Call on the UI thread after the plug-ins are loaded.
    static std::unique_ptr<ViewerWindow> Open(QbWindow* mainWindow);
    ~ViewerWindow() override;

    void viewerChanged() override;
    qbapi::ASInt32 alert(qbapi::AlertIcon icon, const std::string& message,
                         const std::vector<std::string>& buttons) override;
    void printDialog(qbapi::AVDoc doc) override;

    // The main window's procedure calls this on kMsgWindowActions.
    void runUiActions();

    struct Shared;

private:
    explicit ViewerWindow(std::shared_ptr<Shared> shared);
    std::shared_ptr<Shared> shared_;
};

} // namespace qbhost
