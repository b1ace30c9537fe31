/*
 * Runs a program as a child process with its stdout on a pipe and its stderr in a file. A test can
 * then read the child's progress lines, send it signals and collect its exit status, each within a
 * fixed time limit. Exit is detected without blocking and reaped once, and the status is kept for
 * later calls. The destructor kills and reaps any child not yet reaped, so a failing test leaves
 * no process running.
 */
#include "background_call.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace importtest {

std::vector<int> ProgressLines(const std::string& out) {
    std::vector<int> values;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        if (line == "progress FIN")
            values.push_back(100);
        else if (line.rfind("progress ", 0) == 0)
            values.push_back(std::stoi(line.substr(9)));
    return values;
}

Child::Child(const std::vector<std::string>& argv, const std::string& errPath) {
    int out[2];
    // On failure pid_ and out_ stay -1, so the destructor does nothing.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], 1);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
}

Child::~Child() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0)
        ::close(out_);
}

bool Child::WaitForProgress(int value) {
    // Only idle 100 ms polls are counted, so 600 of them make 60 s. text_ keeps every byte, so a
    // line split across two reads still parses.
    for (int waited = 0; waited < 600;) {
        pollfd fd{out_, POLLIN, 0};
        int ready = ::poll(&fd, 1, 100);
        if (ready == 0) {
            ++waited;
            continue;
        }
        char buffer[4096];
        ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        text_.append(buffer, static_cast<std::size_t>(n));
        std::vector<int> values = ProgressLines(text_);
        // Only the latest value counts, and 100 or FIN never satisfies the wait.
        if (!values.empty() && values.back() >= value && values.back() < 100)
            return true;
    }
    return false;
}

void Child::Signal(int signal) {
    ::kill(pid_, signal);
}

bool Child::Ended() {
    int raw = 0;
    if (!reaped_ && ::waitpid(pid_, &raw, WNOHANG) == pid_) {
        reaped_ = true;
        // A death by signal is reported as 128 plus the signal number, 137 for SIGKILL.
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    return reaped_;
}

bool Child::Running() {
    return !Ended();
}

int Child::Wait() {
    return SignalUntilGone(0, 100);
}

int Child::SignalUntilGone(int signal, int everyMs) {
    for (int waited = 0; waited < 60 * 1000; waited += everyMs) {
        if (Ended())
            return status_;
        // With signal 0 nothing is sent, so Wait only polls.
        if (signal != 0)
            ::kill(pid_, signal);
        ::usleep(static_cast<useconds_t>(everyMs) * 1000);
    }
    return -1;
}

} // namespace importtest
