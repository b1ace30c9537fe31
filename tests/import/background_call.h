// qbcall run in the background by the import tests: its progress lines read as they come, a
// signal sent to it, its exit awaited, each with a bound.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace importtest {

// Progress values from "progress N" lines; FIN counts as 100.
std::vector<int> ProgressLines(const std::string& out);

// qbcall started in the background with its stdout on a pipe.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::string& errPath);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // Reads stdout until a progress line at or above `value` (true) or the end or 60 s.
    bool WaitForProgress(int value);
    void Signal(int signal);
    // True while it has not ended.
    bool Running();
    // Exit status, or -1 when it did not end within 60 s.
    int Wait();
    // Sends `signal` every `everyMs` milliseconds until the child ends (a key held down); its
    // exit status, or -1 when it did not end within 60 s.
    int SignalUntilGone(int signal, int everyMs);

private:
    // Reaps the child once it has ended, keeping its exit status.
    bool Ended();

    pid_t pid_ = -1;
    int out_ = -1;
    bool reaped_ = false;
    int status_ = -1;
    std::string text_;
};

} // namespace importtest
