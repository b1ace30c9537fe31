/*
 * OutputFile's lifecycle. Begin may first claim the target with an exclusive create, then starts
 * the replacement. OpenTiff writes through a duplicate descriptor, and CommitTiff flushes and
 * closes it before Commit renames. A claimed target is removed by the destructor unless a commit
 * succeeded.
 */
#include "output_file.h"

#include "tiff_open.h"

#include "platform/sinks.h"

#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace plexi {
namespace {

void reportFailure(const std::string& target, int error) {
    qb::ShowMessageBox(target + " Error", "cannot write the file: " + qb::ReplaceErrorText(error),
                       qb::MessageIcon::Exclamation);
}

} // namespace

std::optional<OutputFile> OutputFile::Begin(const char* target, Replace replace) {
    if (!target || !*target)
        return std::nullopt;
    bool claimed = false;
    if (replace == Replace::Never) {
        // O_EXCL makes the existence check and the creation one step, so a file appearing between
        // them is never overwritten.
        int fd = ::open(target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            return std::nullopt; // something is there already: never replaced, and no message
        ::close(fd);
        claimed = true;
    }
    int error = 0;
    std::optional<qb::ReplacementFile> file = qb::ReplacementFile::Create(target, error);
    if (!file) {
        if (claimed)
            ::unlink(target);
        reportFailure(target, error);
        return std::nullopt;
    }
    return OutputFile(target, std::move(*file), claimed);
}

// The moved-from object is left unclaimed and committed, so its destructor unlinks nothing.
OutputFile::OutputFile(OutputFile&& other) noexcept
    : target_(std::move(other.target_)), file_(std::move(other.file_)),
      claimed_(std::exchange(other.claimed_, false)),
      committed_(std::exchange(other.committed_, true)) {}

OutputFile::~OutputFile() {
    if (claimed_ && !committed_)
        ::unlink(target_.c_str());
}

TiffHandle OutputFile::OpenTiff() {
    // libtiff closes the descriptor it is given; the replacement keeps its own for the commit.
    int fd = file_.fd() >= 0 ? ::fcntl(file_.fd(), F_DUPFD_CLOEXEC, 0) : -1;
    TiffOpenOptionsHandle options = MakeTiffOpenOptions(TiffMessages::Shown, 0);
    TIFF* tiff =
        fd >= 0 && options ? TIFFFdOpenExt(fd, target_.c_str(), "w", options.get()) : nullptr;
    // On failure the duplicate is closed here; the replacement's own descriptor is untouched.
    if (!tiff && fd >= 0)
        ::close(fd);
    return TiffHandle(tiff);
}

bool OutputFile::CommitTiff(TiffHandle tiff) {
    if (!tiff || !TIFFFlush(tiff.get()))
        return false;
    // The handle and its duplicate descriptor are closed before Commit, so nothing writes to the
    // file once it takes the target's place.
    tiff.reset();
    return Commit();
}

bool OutputFile::Commit() {
    int error = file_.Commit();
    if (error != 0) {
        reportFailure(target_, error);
        return false;
    }
    // From here on, the destructor leaves a claimed target in place.
    committed_ = true;
    return true;
}

} // namespace plexi
