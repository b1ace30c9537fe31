// Test scaffolding that cleans up after itself: a scratch file under /tmp, and an environment
// variable changed for one scope.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace qbtest {

// A new file "/tmp/qb-<tag>-XXXXXX" holding `content`; removed when this goes. path() is empty
// when the file could not be made.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& tag, const std::string& content = {}) {
        std::string pattern = "/tmp/qb-" + tag + "-XXXXXX";
        int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            return;
        ::close(fd);
        path_ = pattern;
        std::ofstream(path_, std::ios::binary) << content;
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile() {
        if (!path_.empty())
            std::remove(path_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Sets an environment variable (unsets it for a null value) and puts back what was there
// before when it goes.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            saved_ = old;
        set(value);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() { set(saved_ ? saved_->c_str() : nullptr); }
    void set(const char* value) {
        value ? ::setenv(name_.c_str(), value, 1) : ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> saved_;
};

} // namespace qbtest
