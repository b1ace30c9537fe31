// Child processes for tests: one that holds a file open, one started under a chosen name.
#pragma once

#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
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
        if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
            return;
        }
        // The spawn returns while the new program may still be setting up its command line:
        // wait (at most ten seconds) until /proc shows both its program file and its name.
        for (int i = 0; i < 500 && !shows(program, name); ++i)
            ::usleep(20000);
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
    bool shows(const std::string& program, const std::string& name) const {
        const std::string folder = "/proc/" + std::to_string(pid_);
        char exe[4096];
        ssize_t length = ::readlink((folder + "/exe").c_str(), exe, sizeof exe);
        char expected[PATH_MAX];
        if (length <= 0 || !::realpath(program.c_str(), expected) ||
            std::string(exe, static_cast<size_t>(length)) != expected)
            return false;
        std::ifstream cmdline(folder + "/cmdline", std::ios::binary);
        std::string first;
        std::getline(cmdline, first, '\0');
        return first == name;
    }

    pid_t pid_ = -1;
};

} // namespace qbtest
