// The updater's helper routines (unit qnUtils and the form's helpers).
#pragma once

#include "framework.h"

#include "platform/sinks.h"

#include <string>

namespace qbupdate {

// File version of a program file as "major.minor.release.build"; empty when it has none or
// cannot be read.
std::string GetFileVersionNumber(const std::string& path);

// True when the file exists and no one else has it open (so that it could be opened for reading
// and writing with no sharing).
bool CanOpenExclusive(const std::string& path);

// True when the file-name part of a running process's image name equals `fileName`, letter case
// aside. Raises Exception when the processes cannot be listed.
bool IsProcessRunning(const std::string& fileName);

// Name of the Windows version; never "NT4" on this platform.
std::string GetWindowsVersionName();

// Copies `source` over `target` when the target is missing or older (DOS time stamps, 2-second
// resolution); true when the target is now at least as new. A missing source fails.
bool CopyIfNewer(const std::string& source, const std::string& target);

// Copies a file as CopyFile does, keeping the source's modification time and mode; a read-only
// target is refused. The target is replaced in one step (written beside it, then renamed).
bool CopyFileKeepingTime(const std::string& source, const std::string& target);

// Beeps, then shows `text` with the application's title as caption, an OK button and `icon`.
void ShowMessageBox(const TApplication& application, const std::string& text, qb::MessageIcon icon);

// Folder of the running program, with a trailing "/".
std::string OwnProgramFolder();

} // namespace qbupdate
