/*
 * Writes the names of usable fonts to a file that the application reads next. CmdWriteFontList
 * writes the standard font names first. If the FontNameList singleton is still empty, it has the
 * host enumerate system fonts through CollectFontName, then writes those names too.
 * CollectFontName skips substitute fonts and unaccepted encodings, and under the "jpn" language
 * resource it takes the platform name. ListFile keeps the first error from opening, writing or
 * closing, so any doubt about the file turns into host error text in the reply instead of success.
 */
#include "pages/font_list.h"

#include "host/call_header.h"
#include "host/host_services.h"
#include "host/reply_helpers.h"
#include "resources/string_table.h"
#include "stamping/host_text.h"
#include "stamping/stamp_fonts.h"

#include "platform/file_attributes.h"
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

FontNameList& FontNameList::Instance() {
    // A function-local static created on first use and kept for the process, so later calls reuse
    // the enumerated names.
    static FontNameList list;
    return list;
}

void FontNameList::Append(const char* name) {
    std::string_view text(name ? name : "");
    // Cut to the prefix HostTextPrefix allows within kNameField - 1, and deduplicated after the
    // cut, so two long names sharing that prefix give one entry.
    std::string fitted(text.substr(0, HostTextPrefix(text, kNameField - 1)));
    if (std::find(names_.begin(), names_.end(), fitted) == names_.end())
        names_.push_back(std::move(fitted));
}

namespace {

const char* atomText(ASAtom atom) {
    // A null atom or a null string reads as empty, so callers use strstr and strcmp without null
    // checks.
    const char* text = atom == kNullAtom ? nullptr : Host().core->atomGetString(atom);
    return text ? text : "";
}

bool usableEncoding(const char* encoding) {
    // A font with no encoding at all is accepted.
    if (*encoding == '\0')
        return true;
    // Exact case-insensitive matches ("winansiencoding" passes); any other encoding passes only if
    // it contains "RKSJ" or "UniJIS".
    for (const char* accepted : {"WinAnsiEncoding", "EUC-H", "EUC-V", "V", "H"})
        if (strcasecmp(encoding, accepted) == 0)
            return true;
    return std::strstr(encoding, "RKSJ") != nullptr || std::strstr(encoding, "UniJIS") != nullptr;
}

} // namespace

ASBool CollectFontName(PDSysFont sysFont, void*) {
    PDEFontAttrs attrs{};
    Host().sysFont->sysFontGetAttrs(sysFont, &attrs, sizeof(attrs));
    const char* fontName = atomText(attrs.name);
    if (std::strstr(fontName, "AcroSub") != nullptr)
        return true;
    const char* encoding = atomText(attrs.encoding);
    if (!usableEncoding(encoding)) {
        qb::OutputDebugString("Font skipped for its encoding:");
        qb::OutputDebugString(fontName);
        qb::OutputDebugString(encoding);
        return true;
    }
    const char* platformName = atomText(attrs.platformName);
    qb::OutputDebugString(platformName);
    // The platform name is used only when it is non-empty and the language resource is exactly
    // "jpn"; otherwise the font's name is used.
    if (*platformName && std::strcmp(LoadResourceText(kStrLanguageCode), "jpn") == 0) {
        FontNameList::Instance().Append(platformName);
        return true;
    }
    if (*fontName == '\0')
        return false;
    FontNameList::Instance().Append(fontName);
    return true;
}

namespace {

constexpr uint32_t kFileAttributeTemporary = 0x100;

// The list file: replaced, written whole, and closed by its owner.
class ListFile {
public:
    // An empty path gives fd -1 with error 0, so ok() is false while error() is 0, which
    // fileErrorCode maps to kFileWriteFailed.
    explicit ListFile(const char* path)
        : fd_(*path ? ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1),
          error_(fd_ < 0 ? errno : 0) {
        if (fd_ >= 0)
            qb::SetFileAttributes(path, kFileAttributeTemporary); // a hint only
    }
    ~ListFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ListFile(const ListFile&) = delete;
    ListFile& operator=(const ListFile&) = delete;

    bool ok() const { return fd_ >= 0 && error_ == 0; }
    int error() const { return error_; }
    void writeLine(const std::string& text) {
        std::string line = text + "\r\n";
        // Partial writes loop on; EINTR retries, a zero-byte write counts as EIO, and any error
        // ends this write and every later writeLine.
        for (std::size_t done = 0; ok() && done < line.size();) {
            ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                error_ = n < 0 ? errno : EIO;
            else
                done += static_cast<std::size_t>(n);
        }
    }
    bool close() {
        // A close error is kept only when nothing failed earlier, so the first cause is the one
        // reported.
        if (fd_ >= 0 && ::close(fd_) != 0 && error_ == 0)
            error_ = errno;
        fd_ = -1;
        return error_ == 0;
    }

private:
    int fd_;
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

int32_t CmdWriteFontList(char* args, int32_t& argLength, ReplyBlock reply) {
    ClearReply(reply);
    // Argument 0 is the list file's path.
    ListFile file(ArgumentText(args, argLength, 0));
    for (const char* name : StandardFontNames)
        file.writeLine(name);
    FontNameList& list = FontNameList::Instance();
    // Enumeration runs only while the list is empty, so a host that reported no fonts is asked
    // again on the next call.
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
        // ENOSPC, for example, is reported as err::kDiskFull.
        WriteHostErrorText(fileErrorCode(file.error()), reply.data,
                           std::min(reply.size, kHostErrorTextSize));
        return 0;
    }
    return 1;
}

} // namespace qbsupport
