// Removing sockets and request files that ended processes left in the runtime dir.
#include "platform/handles.h"
#include "platform/runtime_tidy.h"
#include "platform/window.h"
#include "test_runtime_dir.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace qb;

// A socket bound at `path`; listening when `live`, else closed at once so that only its file
// stays behind, as after a process was killed.
UniqueFd SocketAt(const std::string& path, bool live) {
    // bind creates the socket file. A dead socket's fd is closed at once, so an invalid UniqueFd
    // comes back while its file stays, as after a killed process.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        (live && listen(fd.get(), 4) != 0))
        return UniqueFd();
    if (!live)
        fd.close();
    return fd;
}

// lstat checks a symlink itself, not its target.
bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Creates an empty file at 0600; UniqueFd closes it on return.
bool WriteFile(const std::string& path) {
    UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    return static_cast<bool>(fd);
}

// The number of a process that has ended.
pid_t EndedPid() {
    // The child exits at once and waitpid reaps it, so the returned number belongs to no running
    // process.
    pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// TidyRuntimeDir removes only hwnd- and class- sockets that nobody listens on. It keeps live
// sockets, regular files, symlinks, other names and sockets of another owner.
TEST(RuntimeTidy, RemovesOnlyDeadWindowSockets) {
    const std::string dir = qbtest::UseTemporaryRuntimeDir();
    WNDCLASS wc;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "QbTidyLive";
    ASSERT_TRUE(RegisterClass(wc));
    HWND window =
        CreateWindowEx(0, "QbTidyLive", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr) << LastWindowError();
    // This window's own socket file, named "hwnd-" plus the handle's value.
    const std::string liveWindow = "hwnd-" + std::to_string(HwndToValue(window));

    enum Kind { DeadSocket, LiveSocket, File, LinkToDead, ForeignDead };
    struct Case {
        const char* name;
        Kind kind;
        bool removed;
    } cases[] = {
        {"hwnd-123", DeadSocket, true},    {"class-QbGone", DeadSocket, true},
        {"hwnd-124", LiveSocket, false},   {"class-QbLive", LiveSocket, false},
        {"other-dead", DeadSocket, false}, {"hwnd-125", File, false},
        {"hwnd-126", LinkToDead, false},   {"hwnd-127", ForeignDead, false},
    };
    std::vector<UniqueFd> listeners;
    for (const Case& c : cases) {
        std::string path = dir + "/" + c.name;
        switch (c.kind) {
        case DeadSocket:
        case ForeignDead:
            // An invalid fd is what SocketAt returns for a dead socket, so ASSERT_FALSE confirms
            // the setup rather than a failure.
            ASSERT_FALSE(SocketAt(path, false)) << c.name; // closed, its file stays
            ASSERT_TRUE(Exists(path)) << c.name;
            // Without root the file cannot be given away, so it is unlinked and the case then
            // checks only that nothing is reported.
            if (c.kind == ForeignDead && (geteuid() != 0 || chown(path.c_str(), 65534, 65534) != 0))
                unlink(path.c_str()); // only root can give a file away
            break;
        case LiveSocket:
            listeners.push_back(SocketAt(path, true));
            ASSERT_TRUE(listeners.back()) << c.name;
            break;
        case File:
            ASSERT_TRUE(WriteFile(path));
            break;
        case LinkToDead:
            // The link points at hwnd-123, a dead socket that gets removed; the link itself must
            // stay.
            ASSERT_EQ(symlink((dir + "/hwnd-123").c_str(), path.c_str()), 0);
            break;
        }
    }
    std::vector<std::string> removed = TidyRuntimeDir();
    for (const Case& c : cases) {
        // Each name must be reported exactly once, or not at all.
        bool reported = std::count(removed.begin(), removed.end(), c.name) == 1;
        EXPECT_EQ(reported, c.removed) << c.name;
        // For non-root ForeignDead the file was already unlinked, so its existence proves nothing.
        if (c.kind != ForeignDead || geteuid() == 0) {
            EXPECT_EQ(Exists(dir + "/" + c.name), !c.removed) << c.name;
        }
    }
    // Exactly two are removed: hwnd-123 and class-QbGone.
    EXPECT_EQ(removed.size(), 2u);
    // This process's own window is live and stays reachable.
    EXPECT_TRUE(Exists(dir + "/" + liveWindow));
    // RegisterClass left a class- socket that tidying kept, so the class is still found by name.
    EXPECT_TRUE(Exists(dir + "/class-QbTidyLive"));
    EXPECT_EQ(FindWindow("QbTidyLive", nullptr), window);
    DestroyWindow(window);
}

// TidyEndedProcessFiles removes files named <pid><suffix> in a subdir when that pid has ended and
// the suffix is listed. It keeps running pids, other suffixes, names that are not numbers, an
// empty pid, extra characters and directories.
TEST(RuntimeTidy, RemovesRequestFilesOfEndedProcesses) {
    const std::string dir = qbtest::UseTemporaryRuntimeDir() + "/requests";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    const std::string ended = std::to_string(EndedPid());
    // The parent and this process are running while the test runs, so their files must stay.
    const std::string parent = std::to_string(getppid());
    const std::string self = std::to_string(getpid());
    struct Case {
        std::string name;
        bool directory;
        bool removed;
    } cases[] = {
        {ended + ".req", false, true},
        {ended + ".resp", false, true},
        {parent + ".req", false, false},
        {self + ".req", false, false},
        {ended + ".other", false, false},
        {"abc.req", false, false},
        {".req", false, false},
        {ended + "x.req", false, false},
        {ended + ".lock.req", true, false},
    };
    for (const Case& c : cases) {
        std::string path = dir + "/" + c.name;
        ASSERT_TRUE(c.directory ? mkdir(path.c_str(), 0700) == 0 : WriteFile(path)) << c.name;
    }
    // The subdir name is relative to the runtime dir; the loop below shows that empty names, names
    // that climb out and absolute names remove nothing.
    std::vector<std::string> removed = TidyEndedProcessFiles("requests", {".req", ".resp"});
    for (const Case& c : cases) {
        EXPECT_EQ(Exists(dir + "/" + c.name), !c.removed) << c.name;
        EXPECT_EQ(std::count(removed.begin(), removed.end(), c.name), c.removed ? 1 : 0) << c.name;
    }
    // Names that could lead elsewhere are refused outright.
    for (const char* bad : {"", ".", "..", "requests/..", "/tmp"})
        EXPECT_TRUE(TidyEndedProcessFiles(bad, {".req"}).empty()) << bad;
}

} // namespace
