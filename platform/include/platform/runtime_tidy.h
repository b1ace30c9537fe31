// Removing what ended processes left in the runtime dir: a process killed outright cannot take
// its sockets or request files with it. Only our own names are touched, and only what is dead.
#pragma once

#include <string>
#include <vector>

namespace qb {

// Removes the window sockets ("hwnd-<n>" and "class-<name>") that nobody listens at any more
// (connecting is refused). Sockets of live windows, other files and files of other users stay.
// Returns the names removed; nothing when the runtime dir is missing or not usable.
std::vector<std::string> TidyRuntimeDir();

// Removes the files "<pid><suffix>" (for one of `suffixes`, e.g. ".req") in the runtime dir's
// subdirectory `subdir` whose process no longer exists. Returns the names removed.
std::vector<std::string> TidyEndedProcessFiles(const std::string& subdir,
                                               const std::vector<std::string>& suffixes);

} // namespace qb
