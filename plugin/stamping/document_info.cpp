#include "stamping/document_info.h"

#include "host/call_header.h"
#include "host/host_services.h"
#include "host/reply_helpers.h"
#include "resources/string_table.h"

#include <array>
#include <cstring>

namespace qbsupport {

using namespace qbapi;

namespace {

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

int32_t CmdDocumentInfo(char* args, int32_t& argLength, ReplyBlock reply) {
    ClearReply(reply);
    const char* path = ArgumentText(args, argLength, 0);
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
    std::memcpy(reply.data, info.data(), length);
    return 1;
}

} // namespace qbsupport
