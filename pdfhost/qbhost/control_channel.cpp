// Request and reply files of qbhost ctl. The runtime dir is the user's own (0700), the file
// names come from a number, and sizes are bounded, so a request cannot point the host elsewhere.
#include "qbhost/control.h"

#include "platform/file_io.h"
#include "platform/runtime_dir.h"
#include "platform/window.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace qbhost {
namespace {

// A request holds only a verb and its arguments, while a reply may list many documents or menus,
// so the reply limit is far larger.
constexpr std::size_t kMaxRequest = 64 * 1024;
constexpr std::size_t kMaxReply = 16 * 1024 * 1024;

// For example, a dir of /run/q/qbhost-ctl, pid 1234 and ".req" give /run/q/qbhost-ctl/1234.req.
std::string controlFile(const std::string& dir, unsigned long pid, const char* suffix) {
    return dir + "/" + std::to_string(pid) + suffix;
}

bool readSmallFile(const std::string& path, std::size_t limit, std::string& out) {
    // O_NOFOLLOW makes the open fail on a symbolic link, so the file read is the one named in the
    // dir.
    qb::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return false;
    struct stat st {};
    // Only a regular file owned by this effective user and no larger than the limit is read. An
    // empty file yields true with an empty out.
    bool ok = ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
              static_cast<std::size_t>(st.st_size) <= limit;
    out.clear();
    char buffer[4096];
    while (ok) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
        // The limit is checked again while reading because the file can grow after fstat.
        ok = out.size() <= limit;
    }
    return ok;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    qb::UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd)
        return false;
    bool written = qb::WriteAll(fd.get(), bytes.data(), bytes.size());
    // A write error can first be reported when the file is closed, so the close result counts too.
    return fd.close() && written;
}

std::vector<std::string> splitNul(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Parts are ended by NUL. "open\0/a.pdf\0" gives {"open", "/a.pdf"}, the last NUL adds no
    // empty part, "a\0\0b" gives {"a", "", "b"}, and empty text gives none.
    while (start < text.size()) {
        std::size_t end = text.find('\0', start);
        if (end == std::string::npos)
            end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The host checks each verb's arguments; a name it has no verb for is a usage error here.
bool knownVerb(const std::string& name) {
    for (const char* known : {"ping", "plugins", "menus", "menu", "alerts", "modal", "window",
                              "open", "docs", "activate", "close", "prints", "quit"})
        if (name == known)
            return true;
    return false;
}

std::string absolutePath(const std::string& path) {
    if (path.empty() || path[0] == '/')
        return path;
    char cwd[4096];
    // If the working directory cannot be read, the path is passed on unchanged.
    return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

} // namespace

ControlServed ServeControlRequest(unsigned long pid, const PluginLoader& loader,
                                  QbWindow* mainWindow, bool onUiThread, bool* quit) {
    qb::RuntimeDirResult dir = qb::EnsureRuntimeSubdir(kControlSubdir);
    std::string request;
    if (!dir.ok() || pid == 0 ||
        !readSmallFile(controlFile(dir.path, pid, ".req"), kMaxRequest, request))
        return ControlServed::NoRequest;
    std::vector<std::string> args = splitNul(request);
    // The verb is checked before it runs, so a request the UI thread must carry out stays on disk
    // for the main window to read.
    if (!onUiThread && !RunsOffUiThread(args))
        return ControlServed::ForUiThread;
    ControlReply reply = RunControlVerb(args, loader, mainWindow);
    *quit = reply.quit;
    bool written = writeFile(controlFile(dir.path, pid, ".resp"),
                             (reply.ok ? "ok\n" : "error\n") + reply.text);
    // A reply that could not be written counts as no answer, and the client then reports that the
    // host did not answer.
    return written ? ControlServed::Answered : ControlServed::NoRequest;
}

int RunControlClient(const std::vector<std::string>& args) {
    std::vector<std::string> verb;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // --runtime-dir has to be set before EnsureRuntimeSubdir below is called. Words that are
        // not options, in any position, make up the verb.
        if (args[i] == "--runtime-dir" && i + 1 < args.size())
            qb::SetRuntimeDir(args[++i]);
        else if (args[i] == "--help" || args[i] == "-h")
            return (std::cout << kHostUsage, kExitOk);
        else
            verb.push_back(args[i]);
    }
    if (verb.empty() || !knownVerb(verb[0])) {
        if (!verb.empty())
            std::cerr << "qbhost ctl: unknown verb \"" << verb[0] << "\"\n";
        std::cerr << kHostUsage;
        return kExitUsage;
    }
    // The host has its own working directory: a file is named to it by its full path.
    if (verb.size() == 2 && verb[0] == "open")
        verb[1] = absolutePath(verb[1]);
    qb::RuntimeDirResult dir = qb::EnsureRuntimeSubdir(kControlSubdir);
    if (!dir.ok()) {
        std::cerr << "qbhost ctl: " << dir.error << "\n";
        return kExitRefused;
    }
    HWND host = qb::FindWindow(kHostWindowClass, nullptr);
    HWND control = qb::FindWindow(kControlWindowClass, nullptr);
    if (host == nullptr) {
        // The control subdir's parent is the runtime dir itself.
        std::cerr << "qbhost ctl: no host is running in " << dir.path.substr(0, dir.path.rfind('/'))
                  << "\n";
        return kExitRefused;
    }
    auto pid = static_cast<unsigned long>(::getpid());
    std::string request;
    for (const std::string& part : verb)
        request += part + '\0';
    std::string req = controlFile(dir.path, pid, ".req");
    std::string resp = controlFile(dir.path, pid, ".resp");
    ::unlink(resp.c_str());
    if (!writeFile(req, request)) {
        std::cerr << "qbhost ctl: cannot write the request " << req << "\n";
        return kExitFailed;
    }
    // The control window first: it answers while a command keeps the main window busy.
    qb::LRESULT handled = kAskMainWindow;
    bool sent = true;
    // With no control window, handled keeps kAskMainWindow and the request goes straight to the
    // main window.
    if (control != nullptr)
        sent = qb::SendMessageChecked(control, kMsgHostControl, pid, 0, &handled);
    if (sent && handled == kAskMainWindow)
        sent = qb::SendMessageChecked(host, kMsgHostControl, pid, 0, &handled);
    std::string reply;
    // The reply is read only when the window that took the request returned 1, meaning it wrote
    // the reply.
    bool got = sent && handled == 1 && readSmallFile(resp, kMaxReply, reply);
    ::unlink(req.c_str());
    ::unlink(resp.c_str());
    if (!got) {
        std::cerr << "qbhost ctl: the host did not answer\n";
        return kExitRefused;
    }
    // The first line is the status, and the rest is the text. If the reply has no newline, find
    // gives npos, npos + 1 wraps to 0, and the whole reply is printed.
    bool ok = reply.compare(0, 3, "ok\n") == 0;
    std::string text = reply.substr(reply.find('\n') + 1);
    (ok ? std::cout : std::cerr) << (ok ? "" : "qbhost ctl: ") << text;
    if (!ok && (text.empty() || text.back() != '\n'))
        std::cerr << "\n";
    return ok ? kExitOk : kExitFailed;
}

} // namespace qbhost
