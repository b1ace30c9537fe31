/*
 * Finds the folder the updater was started from. It resolves argv[0] as the shell did and checks
 * the result against /proc/self/exe, falling back to the running executable's own folder.
 */
#include "program_folder.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace qbupdate {
namespace {

bool isExecutableFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// stat follows links, so a link and its target share device and inode and compare equal.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Keeps the trailing "/": "/pkg/qbupdate" gives "/pkg/".
std::string folderOf(const std::string& path) {
    return path.substr(0, path.rfind('/') + 1);
}

std::string workingFolder() {
    char path[PATH_MAX];
    return ::getcwd(path, sizeof path) ? path : "";
}

std::string runningProgram() {
    char path[PATH_MAX];
    // readlink writes no terminating NUL, so the length builds the string; an error gives "".
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : "";
}

} // namespace

std::string ProgramFileAsStarted(const std::string& argv0, const std::string& workingFolder,
                                 const std::string& searchPath) {
    if (argv0.empty())
        return {};
    if (argv0.find('/') != std::string::npos) {
        std::string program = argv0[0] == '/' ? argv0 : workingFolder + "/" + argv0;
        return isExecutableFile(program) ? program : "";
    }
    // With searchPath "/usr/bin::bin" and working folder /w, the candidates are /usr/bin/x, then
    // /w/x, then /w/bin/x. The entry whose end is npos is the last one tried.
    size_t start = 0;
    for (;;) {
        size_t end = searchPath.find(':', start);
        std::string folder = searchPath.substr(start, end - start);
        // An empty entry is the working folder.
        if (folder.empty())
            folder = workingFolder;
        else if (folder[0] != '/')
            folder = workingFolder + "/" + folder;
        const std::string candidate = folder + "/" + argv0;
        if (isExecutableFile(candidate))
            return candidate;
        if (end == std::string::npos)
            return {};
        start = end + 1;
    }
}

std::string OwnProgramFolder(const char* argv0) {
    // An unset PATH falls back to "/usr/bin:/bin".
    const char* searchPath = std::getenv("PATH");
    const std::string running = runningProgram();
    const std::string started = ProgramFileAsStarted(argv0 ? argv0 : "", workingFolder(),
                                                     searchPath ? searchPath : "/usr/bin:/bin");
    // The started path wins only when it is the running file, so a link in the package folder
    // yields the package folder. "./" is the last resort when /proc/self/exe cannot be read.
    if (!started.empty() && sameFile(started, "/proc/self/exe"))
        return folderOf(started);
    return running.empty() ? "./" : folderOf(running);
}

} // namespace qbupdate
