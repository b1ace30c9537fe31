// Temporary files, as GetTempFileName makes them: a new, empty file with a unique name in the
// temporary folder. The owner deletes the file unless it is released.
#pragma once

#include <optional>
#include <string>

namespace qb {

// $TMPDIR when set and not empty, else /tmp.
std::string TempDirectory();

class TempFile {
public:
    // Creates "<dir>/<prefix>XXXXXX" with mode 0600 (dir defaults to TempDirectory()).
    // Empty when the file cannot be created or the prefix holds a '/'.
    static std::optional<TempFile> Create(const std::string& prefix, const std::string& dir = {});

    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    const std::string& path() const { return path_; }
    // The open descriptor (read/write); -1 after Close().
    int fd() const { return fd_; }
    void Close();
    // Keeps the file on disk and gives up ownership; returns its path.
    std::string Release();

private:
    TempFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    void destroy();

    std::string path_;
    int fd_ = -1;
};

} // namespace qb
