// Saving: the file is written to a temporary file beside the target and renamed over it, so a
// failed save leaves the old file as it was. A file we may not write is refused; one reached
// through links is replaced where the links end.
#include "core/translate.h"
#include "model/document.h"
#include "model/document_cache.h"
#include "support/paths.h"

#include "platform/replace_file.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFWriter.hh>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace qbhost {
namespace {

using namespace qbapi;

// Writes qpdf's output straight to a descriptor: small pieces through a buffer, large ones (stream
// data) as they come. Keeps the errno of the first failed write (stdio would hide it in its
// buffer). It never throws: qpdf finishes pipelines from destructors.
class FdPipeline : public Pipeline {
public:
    explicit FdPipeline(int fd) : Pipeline("save", nullptr), fd_(fd) { buffer_.reserve(kSize); }
    void write(unsigned char const* data, size_t len) override {
        if (len >= kSize) {
            flush();
            writeOut(data, len);
            return;
        }
        if (len > kSize - buffer_.size())
            flush();
        buffer_.insert(buffer_.end(), data, data + len);
    }
    void finish() override { flush(); }
    // 0, or the code of the first failed write.
    ErrorCode error() const { return error_; }

private:
    void flush() {
        writeOut(buffer_.data(), buffer_.size());
        buffer_.clear();
    }
    void writeOut(const unsigned char* p, size_t left) {
        while (left > 0 && error_ == 0) {
            ssize_t n = ::write(fd_, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error_ = n < 0 ? CodeForErrno(errno) : err::kFileWriteFailed;
                break;
            }
            p += n;
            left -= static_cast<size_t>(n);
            written_ += n;
        }
        startWriteback();
    }
    // The file is synced before it replaces the target. Sending each megabyte to the disk as soon
    // as it is written lets the disk work while the rest is written, so the sync at the end only
    // waits for the last part. Failures show in the sync.
    void startWriteback() {
        if (written_ - sent_ < kWritebackStep)
            return;
        ::sync_file_range(fd_, sent_, written_ - sent_, SYNC_FILE_RANGE_WRITE);
        sent_ = written_;
    }
    static constexpr size_t kSize = 1 << 16;
    static constexpr off_t kWritebackStep = 1 << 20;
    int fd_;
    ErrorCode error_ = 0;
    std::vector<unsigned char> buffer_;
    off_t written_ = 0; // bytes written so far
    off_t sent_ = 0;    // bytes handed to writeback so far
};

// The host's code for an error of the file replacement.
ErrorCode codeForReplaceError(int error) {
    return error == qb::kReplaceReadOnly ? err::kFileReadOnly : CodeForErrno(error);
}

int compareVersion(int major, int minor, int otherMajor, int otherMinor) {
    return major != otherMajor ? major - otherMajor : minor - otherMinor;
}

// The lowest version (and extension level) the document's encryption can be written with.
struct Version {
    int major = 1, minor = 1, extension = 0;
};
Version encryptionMinimum(const DocState& state) {
    Version v;
    if (!state.security)
        return v;
    if (state.security->revision >= 5) {
        v.minor = 7;
        v.extension = state.security->revision >= 6 ? 8 : 3;
    } else if (state.security->usesAes) {
        v.minor = 6;
    } else if (state.security->keyLengthBits > 40) {
        v.minor = 4;
    }
    return v;
}

void configure(QPDFWriter& writer, const DocState& state, const PDDocSaveParams& params) {
    writer.setLinearization((params.saveFlags & kSaveLinearized) != 0);
    if (params.major <= 0)
        return;
    Version needed = encryptionMinimum(state);
    int order = compareVersion(params.major, params.minor, needed.major, needed.minor);
    // qpdf would drop encryption that the forced version cannot carry; an encrypted document
    // is never written in the clear, so it keeps the version its encryption needs instead.
    if (order < 0)
        return;
    int extension = order == 0 ? needed.extension : 0;
    writer.forcePDFVersion(std::to_string(params.major) + "." + std::to_string(params.minor),
                           extension);
}

} // namespace

void SaveDocument(PDDoc doc, const PDDocSaveParams& params) {
    DocState& state = OpenState(doc);
    if (params.size < sizeof(PDDocSaveParams))
        Raise(err::kBadParameter);
    std::string target = params.newPath != nullptr ? params.newPath->path : state.path;
    if (target.empty())
        Raise(err::kBadParameter);
    // The writer settles objects as it goes, and the document no longer reads as any file did.
    state.tainted = true;
    Documents().forget(target);
    Translate([&] {
        int error = 0;
        std::optional<qb::ReplacementFile> file = qb::ReplacementFile::Create(target, error);
        if (!file)
            Raise(codeForReplaceError(error));
        FdPipeline output(file->fd());
        QPDFWriter writer(*state.qpdf);
        writer.setOutputPipeline(&output);
        configure(writer, state, params);
        writer.write();
        output.finish();
        if (output.error() != 0)
            Raise(output.error());
        if (int failed = file->Commit())
            Raise(codeForReplaceError(failed));
    });
    if ((params.saveFlags & kSaveCopy) == 0) {
        state.path = target;
        state.modified = false;
    }
}

} // namespace qbhost
