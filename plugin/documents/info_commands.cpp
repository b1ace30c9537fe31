/*
 * Implements four request commands that change or read a document's information entries, count its
 * pages and report its security. Each reads its arguments by position from the argument block,
 * opens the document in the background through the host and writes its answer into the reply
 * block. CmdSetInfo writes only after the edit permission check passes, then saves the document
 * over the path it came from. CmdGetInfo and CmdPageCount run their host calls inside guarded, so
 * a raised host error becomes an error code instead of leaving the command.
 */
#include "documents/info_commands.h"

#include "documents/document_security.h"
#include "host/call_header.h"
#include "host/reply_helpers.h"

#include <cstring>

namespace qbsupport {

using namespace qbapi;

namespace {

// Information texts are read and converted through buffers of 512 bytes and one more.
constexpr ASInt32 kInfoTextLimit = 512;

} // namespace

int32_t CmdSetInfo(char* args, int32_t& argLength, ReplyBlock reply) {
    ClearReply(reply);
    const char* path = ArgumentText(args, argLength, 0);
    const char* key = ArgumentText(args, argLength, 1);
    const char* value = ArgumentText(args, argLength, 2);
    OpenedWithPermissions opened = OpenWithPermissions(path);
    // An unsecured document has every bit set and passes.
    if (!opened.doc || (opened.permissions & kPermEdit) == 0)
        return 0;
    // Zero-filled, so byte 512 stays NUL even when the conversion fills all 512 bytes it is
    // allowed.
    char text[kInfoTextLimit + 1] = {};
    ErrorCode code = guarded([&] {
        // The length the conversion returns, not strlen, is what docSetInfo stores, so converted
        // text may hold NUL bytes.
        ASInt32 length = Host().model->xlateToPDFText(
            true, value, static_cast<ASInt32>(std::strlen(value)), text, kInfoTextLimit);
        Host().model->docSetInfo(opened.doc.get(), key, text, length);
        HostPath target(path);
        // A full save back to the path the document was opened from; the entry is not kept unless
        // the save succeeds.
        Host().model->docSave(opened.doc.get(), kSaveFull, target.get(), nullptr);
    });
    // An error raised by the conversion, the set or the save gives 0.
    return code == kErrNone ? 1 : 0;
}

int32_t CmdGetInfo(char* args, int32_t& argLength, ReplyBlock reply) {
    ClearReply(reply);
    const char* path = ArgumentText(args, argLength, 0);
    const char* key = ArgumentText(args, argLength, 1);
    OpenDocument doc;
    ErrorCode code = guarded([&] { doc = OpenInBackground(path); });
    if (code != kErrNone) {
        WriteHostErrorText(code, reply.data);
        return 0;
    }
    char stored[kInfoTextLimit + 1] = {};
    char text[kInfoTextLimit + 1] = {};
    code = guarded([&] {
        // docGetInfo fills at most 512 bytes, and its returned length bounds the conversion to
        // host text.
        ASInt32 length = Host().model->docGetInfo(doc.get(), key, stored, kInfoTextLimit);
        Host().model->xlateToHost(stored, length, text, kInfoTextLimit);
    });
    // Closed before the error check, so the document is released on both the failing and the
    // succeeding path.
    doc.Close();
    if (code != kErrNone) {
        WriteHostErrorText(code, reply.data);
        return 0;
    }
    PutText(reply, text, kInfoTextLimit + 1);
    return 1;
}

int32_t CmdPageCount(char* args, int32_t& argLength, ReplyBlock reply) {
    const char* path = ArgumentText(args, argLength, 0);
    ASInt32 count = 0;
    ErrorCode code = guarded([&] {
        OpenDocument doc = OpenInBackground(path);
        count = Host().model->docGetNumPages(doc.get());
    });
    // A failed open still returns 1 with a count of 0, so the caller cannot tell an error from an
    // empty document.
    PutInt32(reply.data, code == kErrNone ? count : 0);
    return 1;
}

int32_t CmdSecurity(char* args, int32_t& argLength, ReplyBlock reply) {
    const char* path = ArgumentText(args, argLength, 0);
    // Offset 0 gets the permissions: 0 if the document did not open, -1 if it has no security
    // data.
    OpenedWithPermissions permissions = OpenWithPermissions(path);
    permissions.doc.Close();
    PutInt32(reply.data, permissions.permissions);
    // A second, separate open reads the password flags, which go to offset 4.
    OpenedWithPasswordFlags flags = ReadPasswordFlags(path);
    flags.doc.Close();
    PutInt32(reply.data + 4, flags.flags);
    return 1;
}

} // namespace qbsupport
