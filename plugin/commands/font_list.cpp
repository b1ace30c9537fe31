/*
 * Writes the font list for command 2056: the standard names, then the system font names, each
 * ending in CR LF. The lines go to a ListFile, which writes a replacement file and commits it only
 * at close. System fonts are enumerated only while the shared FontNameList is empty, so later
 * calls reuse the names gathered earlier. Write errors are kept as errno values and turned into
 * host error codes for the reply.
 */
#include "commands/font_list.h"

#include "call/reply_block.h"
#include "channel/arguments.h"
#include "host/host_services.h"
#include "resources/string_table.h"
#include "stamping/font_names.h"
#include "stamping/stamp_fonts.h"

#include "platform/file_attributes.h"
#include "platform/file_io.h"
#include "platform/replace_file.h"
#include "platform/sinks.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <strings.h>

namespace qbsupport {

using namespace qbapi;

namespace {

constexpr uint32_t kFileAttributeTemporary = 0x100;

// The list file: written whole to a temporary beside it, which replaces it only when complete.
class ListFile {
public:
    // error_ is declared before out_, so it is already 0 when Create writes into it through the
    // reference.
    explicit ListFile(const char* path) : path_(path), out_(Create(path, error_)) {}
    ListFile(const ListFile&) = delete;
    ListFile& operator=(const ListFile&) = delete;

    bool ok() const { return out_ && error_ == 0; }
    int error() const { return error_; }
    void writeLine(const std::string& text) {
        std::string line = text + "\r\n";
        // errno is cleared first, so a failure that sets no errno is recorded as EIO. After the
        // first error, later lines are skipped.
        errno = 0;
        if (ok() && !qb::WriteAll(out_->fd(), line.data(), line.size()))
            error_ = errno ? errno : EIO;
    }
    bool close() {
        // Commit runs only when nothing has failed. The attribute is set only after a commit
        // succeeds, and its result is ignored.
        if (ok())
            error_ = out_->Commit();
        if (error_ == 0)
            qb::SetFileAttributes(path_.c_str(), kFileAttributeTemporary); // a hint only
        return error_ == 0;
    }

private:
    static std::optional<qb::ReplacementFile> Create(const char* path, int& error) {
        // An empty path creates nothing and is recorded as ENOENT, which maps to file not found.
        if (*path)
            return qb::ReplacementFile::Create(path, error);
        error = ENOENT;
        return std::nullopt;
    }

    std::string path_;
    int error_ = 0;
    std::optional<qb::ReplacementFile> out_;
};

ErrorCode fileErrorCode(int error) {
    switch (error) {
    case qb::kReplaceReadOnly:
    case EACCES:
    case EPERM:
    case EROFS:
        return err::kPermissionDenied;
    case ENOSPC:
        return err::kDiskFull;
    case ENOENT:
    case ENOTDIR:
        return err::kFileNotFound;
    // Any code not listed here is reported as a failed write.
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
