// The folder of the updater's own program file: the update package's folder.
#pragma once

#include <string>

namespace qbupdate {

// Folder of the running program, with a trailing "/".
std::string OwnProgramFolder();

} // namespace qbupdate
