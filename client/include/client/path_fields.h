// Which arguments of each command are file paths, and what the command does with each file.
// The host resolves paths in a folder of its own, so a caller sends them whole; and a command
// must not write the file it reads.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qbclient {

enum class PathUse {
    Read,  // opened and read only (also a path the viewer merely looks up)
    Write, // written anew
    Edit,  // read, changed and saved in place
};

struct PathField {
    std::size_t index; // into the argument list
    PathUse use;
};

// The path fields of `command` called with `args`: fixed places, and for the commands that
// take lists of files, the places the list's count gives (within `args`). Empty for commands
// without paths and for numbers that are no command.
std::vector<PathField> PathFields(int command, const std::vector<std::string>& args);

} // namespace qbclient
