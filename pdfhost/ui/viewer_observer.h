// What a visible viewer window hears of the viewer model. Everything is called on the UI thread;
// a headless host has no observer.
#pragma once

#include "pdfhost/api/acro_view.h"

#include <string>
#include <vector>

namespace qbhost {

class ViewerObserver {
public:
    virtual ~ViewerObserver() = default;
    // Documents opened, closed or activated; menus or items added or removed.
    virtual void viewerChanged() = 0;
    // Shows an alert as a dialog and returns the button chosen (1 for the first). The viewer
    // is modal meanwhile and the UI thread keeps serving messages.
    virtual qbapi::ASInt32 alert(qbapi::AlertIcon icon, const std::string& message,
                                 const std::vector<std::string>& buttons) = 0;
    // The print dialog for doc, modal in the same way; returns when it is closed.
    virtual void printDialog(qbapi::AVDoc doc) = 0;
};

} // namespace qbhost
