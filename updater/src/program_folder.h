// The folder of the updater's program file as it was started: the update package's folder, even
// when the program there is a link to a copy elsewhere.
#pragma once

#include <string>

namespace qbupdate {

// The program file that `argv0` names, without following a link in its last part: made absolute
// against `workingFolder` when it holds a "/", otherwise looked up along `searchPath` (a PATH
// value) as the shell does. Empty when that names no executable file.
std::string ProgramFileAsStarted(const std::string& argv0, const std::string& workingFolder,
                                 const std::string& searchPath);

// Folder of the running program as started, with a trailing "/". When argv[0] does not lead to
// the running program (a caller may pass anything there), the folder of the program file itself.
std::string OwnProgramFolder(const char* argv0);

} // namespace qbupdate
