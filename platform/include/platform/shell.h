// The shell's "open" action and the message beep.
#pragma once

#include <functional>
#include <string>

namespace qb {

// Opens a document with the desktop's default application (xdg-open). Not awaited; whether it
// worked is not reported. The path is passed as one argument, never through a shell.
void ShellOpen(const std::string& path);

constexpr unsigned MB_ICONEXCLAMATION = 0x30;

// Sounds the beep of a message box type through the current sink: by default a bell on stderr
// when it is a terminal. Returns the previous sink; an empty function restores the default.
using BeepSink = std::function<void(unsigned type)>;
void MessageBeep(unsigned type);
BeepSink SetBeepSink(BeepSink sink);

} // namespace qb
