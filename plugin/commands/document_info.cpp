#include "commands/document_info.h"

#include "channel/arguments.h"
#include "host/document_security.h"
#include "host/host_services.h"
#include "resources/string_table.h"

#include <array>
#include <cstring>

namespace qbsupport {

using namespace qbapi;

namespace {

// Information texts are read and converted through buffers of 512 bytes and one more.
constexpr ASInt32 kInfoTextLimit = 512;

constexpr const char* kInfoKeys[] = {"Author",   "CreationDate", "ModDate", "Creator",
                                     "Producer", "Title",        "Subject", "Keywords"};
constexpr std::size_t kKeyCount = sizeof kInfoKeys / sizeof kInfoKeys[0];
// Each value: at most 511 bytes of text, then two zero bytes; then the 32-bit page count.
constexpr ASInt32 kValueBuffer = 512;
constexpr std::size_t kLargestReply = kKeyCount * (kValueBuffer + 1) + 4;

// Builds the reply in `out` and returns its length; raises the host's errors.
std::size_t CollectInfo(PDDoc doc, std::array<char, kLargestReply>& out) {
    std::size_t offset = 0;
    for (const char* key : kInfoKeys) {
        char stored[kValueBuffer];
        char text[kValueBuffer] = {};
        ASInt32 length = Host().model->docGetInfo(doc, key, stored, kValueBuffer);
        Host().model->xlateToHost(stored, length, text, kValueBuffer);
        std::size_t n = strnlen(text, kValueBuffer - 1);
        std::memcpy(out.data() + offset, text, n);
        out[offset + n] = '\0';
        out[offset + n + 1] = '\0';
        offset += n + 2;
    }
    PutInt32(out.data() + offset, Host().model->docGetNumPages(doc));
    return offset + 4;
}

} // namespace

// 1001: one information entry set, the file saved in full.
int32_t CmdSetInfo(char* args, int32_t& argLength, ReplyBlock reply) {
    ArgumentFields fields(args, argLength);
    ClearReply(reply);
    const char* path = fields.text(0);
    const char* key = fields.text(1);
    const char* value = fields.text(2);
    OpenedWithPermissions opened = OpenWithPermissions(path);
    // An unsecured document has every bit set and passes.
    if (!opened.doc || (opened.permissions & kPermEdit) == 0)
        return 0;
    char text[kInfoTextLimit + 1] = {};
    ErrorCode code = guarded([&] {
        ASInt32 length = Host().model->xlateToPDFText(
            true, value, static_cast<ASInt32>(std::strlen(value)), text, kInfoTextLimit);
        Host().model->docSetInfo(opened.doc.get(), key, text, length);
        HostPath target(path);
        Host().model->docSave(opened.doc.get(), kSaveFull, target.get(), nullptr);
    });
    return code == kErrNone ? 1 : 0;
}

// 1002: one information entry read.
int32_t CmdGetInfo(char* args, int32_t& argLength, ReplyBlock reply) {
    ArgumentFields fields(args, argLength);
    ClearReply(reply);
    const char* path = fields.text(0);
    const char* key = fields.text(1);
    OpenDocument doc;
    ErrorCode code = guarded([&] { doc = OpenInBackground(path); });
    if (code != kErrNone) {
        WriteHostErrorText(code, reply.data);
        return 0;
    }
    char stored[kInfoTextLimit + 1] = {};
    char text[kInfoTextLimit + 1] = {};
    code = guarded([&] {
        ASInt32 length = Host().model->docGetInfo(doc.get(), key, stored, kInfoTextLimit);
        Host().model->xlateToHost(stored, length, text, kInfoTextLimit);
    });
    doc.Close();
    if (code != kErrNone) {
        WriteHostErrorText(code, reply.data);
        return 0;
    }
    PutText(reply, text, kInfoTextLimit + 1);
    return 1;
}

// 1003: the page count.
int32_t CmdPageCount(char* args, int32_t& argLength, ReplyBlock reply) {
    ArgumentFields fields(args, argLength);
    const char* path = fields.text(0);
    ASInt32 count = 0;
    ErrorCode code = guarded([&] {
        OpenDocument doc = OpenInBackground(path);
        count = Host().model->docGetNumPages(doc.get());
    });
    PutInt32(reply.data, code == kErrNone ? count : 0);
    return 1;
}

// 1004: permissions and password flags.
int32_t CmdSecurity(char* args, int32_t& argLength, ReplyBlock reply) {
    ArgumentFields fields(args, argLength);
    const char* path = fields.text(0);
    OpenedWithPermissions permissions = OpenWithPermissions(path);
    permissions.doc.Close();
    PutInt32(reply.data, permissions.permissions);
    OpenedWithPasswordFlags flags = ReadPasswordFlags(path);
    flags.doc.Close();
    PutInt32(reply.data + 4, flags.flags);
    return 1;
}

// 2080: the standard information entries and the page count at once.
int32_t CmdDocumentInfo(char* args, int32_t& argLength, ReplyBlock reply) {
    ArgumentFields fields(args, argLength);
    ClearReply(reply);
    const char* path = fields.text(0);
    OpenDocument doc;
    ErrorCode code = guarded([&] { doc = OpenInBackground(path); });
    if (code != kErrNone) {
        WriteHostErrorText(code, reply.data);
        return 0;
    }
    std::array<char, kLargestReply> info{};
    std::size_t length = 0;
    code = guarded([&] { length = CollectInfo(doc.get(), info); });
    doc.Close();
    if (code != kErrNone) {
        WriteHostErrorText(code, reply.data);
        return 0;
    }
    // The application sizes the area; a reply that does not fit is refused, not cut.
    if (!reply.fits(length)) {
        PutText(reply, LoadResourceText(kStrReplyTooLarge));
        return 0;
    }
    ClearReply(reply);
    PutBytes(reply, 0, info.data(), length);
    return 1;
}

} // namespace qbsupport
