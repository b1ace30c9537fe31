// Child processes for tests: one that holds a file open, one started under a chosen name.
#pragma once

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qbtest {

// A child process that keeps `path` open until the object is destroyed.
class FileHolder {
public:
    explicit FileHolder(const std::string& path, int flags = O_RDONLY) {
        int ready[2], hold[2];
        if (::pipe(ready) != 0 || ::pipe(hold) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            int fd = ::open(path.c_str(), flags);
            char status = fd >= 0 ? 'Y' : 'N';
            (void)!::write(ready[1], &status, 1);
            char ignored;
            (void)!::read(hold[0], &ignored, 1); // returns when the parent closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        holdWrite_ = hold[1];
        char status = 'N';
        if (pid_ > 0 && ::read(ready[0], &status, 1) == 1)
            open_ = status == 'Y';
        ::close(ready[0]);
    }
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;
    ~FileHolder() {
        if (holdWrite_ >= 0)
            ::close(holdWrite_);
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }
    bool holding() const { return open_; }

private:
    pid_t pid_ = -1;
    int holdWrite_ = -1;
    bool open_ = false;
};

// Runs `program` with argv[0] = `name` until the object is destroyed.
class NamedProcess {
public:
    NamedProcess(const std::string& program, const std::string& name) {
        std::vector<char*> argv = {const_cast<char*>(name.c_str()), const_cast<char*>("600"),
                                   nullptr};
        if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
    }
    NamedProcess(const NamedProcess&) = delete;
    NamedProcess& operator=(const NamedProcess&) = delete;
    ~NamedProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

} // namespace qbtest
