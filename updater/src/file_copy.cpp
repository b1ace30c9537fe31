/*
 * Copies single files of the update. The source goes to a partial copy beside the target and gets
 * its mode and times. The copy is synced, then renamed over the target, so a reader sees either
 * the old file or the complete new one. CopyIfNewer uses FileAge to decide whether to copy at all.
 */
#include "file_copy.h"

#include "platform/file_attributes.h"
#include "platform/file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qbupdate {
namespace {

// Reads cut short by EINTR are retried; a read of zero bytes is end of file.
bool copyBytes(int from, int to) {
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!qb::WriteAll(to, buffer, static_cast<size_t>(got)))
            return false;
    }
}

} // namespace

bool CopyFileKeepingTime(const std::string& source, const std::string& target) {
    auto attributes = qb::GetFileAttributes(target);
    if (attributes && (*attributes & (qb::FILE_ATTRIBUTE_READONLY | qb::FILE_ATTRIBUTE_DIRECTORY)))
        return false;
    qb::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    // Only a regular source is copied; st later supplies its mode and times.
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const std::string temporary = target + kPartialCopySuffix;
    qb::UniqueFd out(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (out.get() < 0)
        return false;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    // fsync runs before the rename, so the file renamed into place already has its data written
    // out.
    bool ok = copyBytes(in.get(), out.get()) && ::fchmod(out.get(), st.st_mode & 07777) == 0 &&
              ::futimens(out.get(), times) == 0 && ::fsync(out.get()) == 0;
    // A failed close also fails the copy; on any failure the partial copy is removed and the
    // target stays as it was.
    ok = out.close() && ok;
    if (!ok || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool CopyIfNewer(const std::string& source, const std::string& target) {
    auto sourceAge = qb::FileAge(source);
    auto targetAge = qb::FileAge(target);
    if (!targetAge)
        return CopyFileKeepingTime(source, target);
    if (!sourceAge)
        return false;
    // Equal ages do not copy: the target already counts as new enough.
    if (*sourceAge > *targetAge)
        return CopyFileKeepingTime(source, target);
    return true;
}

} // namespace qbupdate
