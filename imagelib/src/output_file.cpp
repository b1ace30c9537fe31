#include "output_file.h"

#include "tiff_open.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace plexi {
namespace {

// Where the bytes go: a symbolic link's final target, so that the link stays a link.
std::string placeOf(const std::string& target) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return target;
    char resolved[PATH_MAX];
    return ::realpath(target.c_str(), resolved) ? std::string(resolved) : target;
}

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int createTemporary(const std::string& place, std::string& temp) {
    static std::atomic<unsigned> counter{0};
    std::string folder = folderOf(place);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, ".plexi-%ld-%u-%x.tmp", static_cast<long>(::getpid()),
                      counter++, static_cast<unsigned>(std::rand()));
        temp = folder + name;
        int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

std::optional<OutputFile> OutputFile::Begin(const char* target) {
    if (!target || !*target)
        return std::nullopt;
    std::string place = placeOf(target);
    std::string temp;
    int fd = createTemporary(place, temp);
    if (fd < 0)
        return std::nullopt;
    OutputFile file(target, temp, fd);
    file.place_ = place;
    struct stat old {};
    if (::stat(place.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);
    return file;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : target_(std::move(other.target_)), place_(std::move(other.place_)),
      temp_(std::move(other.temp_)), fd_(std::exchange(other.fd_, -1)),
      committed_(std::exchange(other.committed_, true)) {}

OutputFile::~OutputFile() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_ && !temp_.empty())
        ::unlink(temp_.c_str());
}

TiffHandle OutputFile::OpenTiff() {
    TiffOpenOptionsHandle options = MakeTiffOpenOptions(TiffMessages::Shown, 0);
    TIFF* tiff =
        options && fd_ >= 0 ? TIFFFdOpenExt(fd_, target_.c_str(), "w", options.get()) : nullptr;
    if (tiff)
        fd_ = -1; // closed by TIFFClose from now on
    return TiffHandle(tiff);
}

bool OutputFile::CommitTiff(TiffHandle tiff, Replace replace) {
    if (!tiff || !TIFFFlush(tiff.get()) || ::fdatasync(TIFFFileno(tiff.get())) != 0)
        return false;
    tiff.reset();
    return renameIntoPlace(replace);
}

bool OutputFile::Commit(Replace replace) {
    if (fd_ < 0 || ::fdatasync(fd_) != 0)
        return false;
    int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0)
        return false;
    return renameIntoPlace(replace);
}

bool OutputFile::renameIntoPlace(Replace replace) {
    bool moved = false;
    if (replace == Replace::Allowed) {
        moved = ::rename(temp_.c_str(), place_.c_str()) == 0;
    } else {
        // Fails when the name is taken: the check and the placing are one step. File systems
        // without it get the same from a hard link.
        moved =
            ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, place_.c_str(), RENAME_NOREPLACE) == 0;
        if (!moved && errno == EINVAL && ::link(temp_.c_str(), place_.c_str()) == 0) {
            ::unlink(temp_.c_str());
            moved = true;
        }
    }
    committed_ = moved;
    return moved;
}

} // namespace plexi
