// Message boxes as GTK dialogs, when a display is available.
#pragma once

namespace qbupdate {

// Installs GTK dialogs as the message-box sink and the display's bell as the beep sink; false
// (and the console fallback stays) when no display can be opened.
bool InstallGtkDialogs();

} // namespace qbupdate
