#include "commands/font_list.h"

#include "call/reply_block.h"
#include "channel/arguments.h"
#include "host/host_services.h"
#include "resources/string_table.h"
#include "stamping/font_names.h"
#include "stamping/stamp_fonts.h"

#include "platform/file_attributes.h"
#include "platform/file_io.h"
#include "platform/sinks.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

namespace qbsupport {

using namespace qbapi;

namespace {

constexpr uint32_t kFileAttributeTemporary = 0x100;

// The list file: replaced, written whole, and closed by its owner.
class ListFile {
public:
    explicit ListFile(const char* path)
        : fd_(*path ? ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1),
          error_(fd_ ? 0 : errno) {
        if (fd_)
            qb::SetFileAttributes(path, kFileAttributeTemporary); // a hint only
    }
    ListFile(const ListFile&) = delete;
    ListFile& operator=(const ListFile&) = delete;

    bool ok() const { return fd_ && error_ == 0; }
    int error() const { return error_; }
    void writeLine(const std::string& text) {
        std::string line = text + "\r\n";
        for (std::size_t done = 0; ok() && done < line.size();) {
            ssize_t n = ::write(fd_.get(), line.data() + done, line.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                error_ = n < 0 ? errno : EIO;
            else
                done += static_cast<std::size_t>(n);
        }
    }
    bool close() {
        if (fd_ && !fd_.close() && error_ == 0)
            error_ = errno;
        return error_ == 0;
    }

private:
    qb::UniqueFd fd_;
    int error_;
};

ErrorCode fileErrorCode(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return err::kPermissionDenied;
    case ENOSPC:
        return err::kDiskFull;
    case ENOENT:
    case ENOTDIR:
        return err::kFileNotFound;
    default:
        return err::kFileWriteFailed;
    }
}

} // namespace

// 2056: the font names a text stamp may use, written to a list file.
int32_t CmdWriteFontList(char* args, int32_t& argLength, ReplyBlock reply) {
    ArgumentFields fields(args, argLength);
    ClearReply(reply);
    ListFile file(fields.text(0));
    for (const char* name : StandardFontNames)
        file.writeLine(name);
    FontNameList& list = FontNameList::Instance();
    ErrorCode code = guarded([&] {
        if (list.Empty())
            Host().sysFont->enumSysFonts(&CollectFontName, nullptr);
    });
    if (code != kErrNone) {
        WriteHostErrorText(code, reply.data, std::min(reply.size, kHostErrorTextSize));
        return 0;
    }
    for (const std::string& name : list.Names())
        file.writeLine(name);
    // The application reads the file next: a missing or partial one must not pass as written.
    bool written = file.ok() && file.close();
    if (!written) {
        WriteHostErrorText(fileErrorCode(file.error()), reply.data,
                           std::min(reply.size, kHostErrorTextSize));
        return 0;
    }
    return 1;
}

} // namespace qbsupport
