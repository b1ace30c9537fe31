// Test scaffolding that cleans up after itself: a scratch file or folder under /tmp, and an
// environment variable changed for one scope.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// A new folder "/tmp/qb-<tag>-XXXXXX"; removed with all it holds when this goes. path() is
// empty when the folder could not be made.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& tag) {
        std::string pattern = "/tmp/qb-" + tag + "-XXXXXX";
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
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
