/*
 * Creates a uniquely named temporary file and owns both its descriptor and its name. Create builds
 * "<dir>/<prefix>XXXXXX", with TMPDIR or /tmp as the default folder, and mkostemp fills in the six
 * characters and opens the file. Destruction or move-assignment closes and unlinks it, Close keeps
 * the file, and Release hands the path over so the file survives.
 */
#include "platform/temp_file.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace qb {

std::string TempDirectory() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

std::optional<TempFile> TempFile::Create(const std::string& prefix, const std::string& dir) {
    if (prefix.find('/') != std::string::npos)
        return std::nullopt;
    std::string folder = dir.empty() ? TempDirectory() : dir;
    // "/tmp/" becomes "/tmp", but "/" stays, giving "/<prefix>XXXXXX".
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::string pattern = folder + "/" + prefix + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    return TempFile(name.data(), fd);
}

TempFile::TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) {
    other.path_.clear();
    other.fd_ = -1;
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        destroy();
        path_ = std::move(other.path_);
        fd_ = other.fd_;
        other.path_.clear();
        other.fd_ = -1;
    }
    return *this;
}

TempFile::~TempFile() {
    destroy();
}

void TempFile::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

std::string TempFile::Release() {
    Close();
    std::string path = std::move(path_);
    path_.clear();
    return path;
}

void TempFile::destroy() {
    Close();
    if (!path_.empty())
        ::unlink(path_.c_str());
    path_.clear();
}

} // namespace qb
