/*
 * Opens a path with xdg-open in a detached process and routes beeps to a replaceable sink.
 * ShellOpen forks twice and waits only for the intermediate child, while the grandchild starts a
 * new session with stdin and stdout on /dev/null. MessageBeep copies the sink under the mutex and
 * calls it unlocked; with no sink it writes a bell to stderr when that is a terminal.
 */
#include "platform/shell.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/wait.h>
#include <unistd.h>

namespace qb {
namespace {

std::mutex beepMutex;
BeepSink beepSink;

} // namespace

void ShellOpen(const std::string& path) {
    // Two forks, so that the opener is nobody's child to wait for and leaves no zombie.
    pid_t child = ::fork();
    if (child < 0)
        return;
    if (child == 0) {
        if (::fork() == 0) {
            int null = ::open("/dev/null", O_RDWR);
            if (null >= 0) {
                ::dup2(null, STDIN_FILENO);
                ::dup2(null, STDOUT_FILENO);
            }
            ::setsid();
            const char* argv[] = {"xdg-open", path.c_str(), nullptr};
            ::execvp(argv[0], const_cast<char* const*>(argv));
        }
        ::_exit(0);
    }
    int status = 0;
    // Retries after EINTR so the intermediate child is always reaped.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

void MessageBeep(unsigned type) {
    BeepSink sink;
    {
        std::lock_guard<std::mutex> lock(beepMutex);
        sink = beepSink;
    }
    if (sink) {
        sink(type);
        return;
    }
    if (::isatty(STDERR_FILENO))
        (void)!::write(STDERR_FILENO, "\a", 1);
}

BeepSink SetBeepSink(BeepSink sink) {
    std::lock_guard<std::mutex> lock(beepMutex);
    BeepSink previous = std::move(beepSink);
    beepSink = std::move(sink);
    return previous;
}

} // namespace qb
