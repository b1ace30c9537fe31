#include "program_folder.h"

#include <climits>
#include <unistd.h>

namespace qbupdate {

std::string OwnProgramFolder() {
    char path[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return "./";
    std::string program(path, static_cast<size_t>(length));
    return program.substr(0, program.rfind('/') + 1);
}

} // namespace qbupdate
