#include "platform/replace_file.h"

#include "deferred_close.h"
#include "replace_target.h"
#include "temp_journal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qb {
namespace {

constexpr int kNameTries = 100;
constexpr std::size_t kMaxName = NAME_MAX;
constexpr std::size_t kRandomPart = 6;

// ".<name>.qbtmp-<pid>-", the name cut so that the whole temporary name still fits.
std::string temporaryStart(const std::string& name) {
    std::string tail = ".qbtmp-" + std::to_string(::getpid()) + "-";
    std::size_t room = kMaxName - 1 - tail.size() - kRandomPart;
    return "." + name.substr(0, room) + tail;
}

std::string randomPart() {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kRandomPart] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        for (unsigned char& b : bytes)
            b = static_cast<unsigned char>(std::rand());
    std::string part;
    for (unsigned char b : bytes)
        part += kChars[b % (sizeof kChars - 1)];
    return part;
}

void syncFolder(const std::string& file) {
    std::string::size_type slash = file.rfind('/');
    std::string folder = slash == 0 ? "/" : file.substr(0, slash);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // The rename is done: a folder that cannot be synced (some file systems refuse) changes
    // nothing for the caller.
    ::fsync(fd);
    ::close(fd);
}

// Gives the file at fd the owner, group and mode in `original`, owner and group as far as we may.
int adoptAttributes(int fd, const struct stat& original) {
    struct stat mine {};
    if (::fstat(fd, &mine) != 0)
        return errno;
    if (mine.st_uid != original.st_uid || mine.st_gid != original.st_gid) {
        // Only root may give a file away; a group of our own is the next best thing.
        bool owned = ::fchown(fd, original.st_uid, original.st_gid) == 0 ||
                     ::fchown(fd, static_cast<uid_t>(-1), original.st_gid) == 0;
        static_cast<void>(owned);
    }
    // After the owner: a change of owner clears the set-id bits.
    return ::fchmod(fd, original.st_mode & 07777) == 0 ? 0 : errno;
}

} // namespace

std::string ReplaceErrorText(int error) {
    return error == kReplaceReadOnly ? "the file is read-only" : std::strerror(error);
}

std::optional<ReplacementFile> ReplacementFile::Create(const std::string& target, int& error) {
    ReplaceTarget where;
    error = ResolveReplaceTarget(target, where);
    if (error == 0)
        error = CheckTargetWritable(where);
    if (error != 0)
        return std::nullopt;
    ReplacementFile file;
    file.target_ = where.path();
    file.replacesFile_ = where.exists;
    std::string start =
        (where.folder == "/" ? "/" : where.folder + "/") + temporaryStart(where.name);
    file.journal_ = RecordTemporary(start);
    // A new file gets the mode the umask allows; a replacement stays private until it takes
    // the original's mode.
    mode_t mode = where.exists ? 0600 : 0666;
    for (int i = 0; i < kNameTries && file.fd_ < 0; ++i) {
        std::string path = start + randomPart();
        file.fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (file.fd_ >= 0)
            file.path_ = path;
        else if (errno != EEXIST)
            break;
    }
    if (file.fd_ < 0) {
        error = errno;
        return std::nullopt;
    }
    return std::optional<ReplacementFile>(std::move(file));
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : path_(std::move(other.path_)), target_(std::move(other.target_)), fd_(other.fd_),
      replacesFile_(other.replacesFile_), journal_(std::move(other.journal_)) {
    other.path_.clear();
    other.journal_.clear();
    other.fd_ = -1;
}

ReplacementFile::~ReplacementFile() {
    discard();
}

int ReplacementFile::Commit() {
    if (fd_ < 0)
        return EBADF;
    int error = 0;
    struct stat original {};
    if (replacesFile_ && ::stat(target_.c_str(), &original) == 0)
        error = adoptAttributes(fd_, original);
    if (error == 0 && ::fsync(fd_) != 0)
        error = errno;
    int closed = ::close(fd_);
    fd_ = -1;
    if (error == 0 && closed != 0)
        error = errno;
    // The content replaced is held open past the rename: its blocks are then freed when the
    // closing thread lets it go, not inside the rename while our caller waits.
    int replaced = -1;
    if (error == 0 && replacesFile_)
        replaced = ::open(target_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (error == 0 && ::rename(path_.c_str(), target_.c_str()) != 0)
        error = errno;
    if (error == 0) {
        path_.clear();
        syncFolder(target_);
    }
    CloseLater(replaced);
    discard();
    return error;
}

void ReplacementFile::discard() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!path_.empty())
        ::unlink(path_.c_str());
    path_.clear();
    ForgetTemporary(journal_);
    journal_.clear();
}

} // namespace qb
