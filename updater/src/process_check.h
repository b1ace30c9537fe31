// Whether the product is running: a look at the image names of every process.
#pragma once

#include <string>
#include <vector>

namespace qbupdate {

// Lower-case image names of the running processes: program paths, and the command names under
// which programs of a compatibility layer run. Raises UpdateError when the system's process
// table cannot be read.
std::vector<std::string> RunningImageNames();

// True when the file-name part of a running process's image name equals `fileName`, letter case
// aside. Raises UpdateError when the processes cannot be listed.
bool IsProcessRunning(const std::string& fileName);

} // namespace qbupdate
