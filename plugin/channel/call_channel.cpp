#include "channel/call_channel.h"

#include "call/call_progress.h"
#include "channel/request_header.h"
#include "platform/file_mapping.h"
#include "protocol/call_area.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace qbsupport {
namespace {

using namespace qbprotocol;

std::atomic<int32_t> gCallError{0};

void WriteReplyHeader(uint8_t* area, bool ok, int32_t length) {
    char header[kReplyBlockOffset + 8];
    int n = std::snprintf(header, sizeof header, "%s:%s:%10d", kRequestTag,
                          ok ? kReplyOk : kReplyFailed, static_cast<int>(length));
    // A length of eleven characters cannot come from a request; keep the header its size.
    std::size_t written = n < 0 ? 0 : static_cast<std::size_t>(n);
    if (written > kReplyHeaderLength)
        written = kReplyHeaderLength;
    std::memcpy(area, header, written);
    area[written] = '\0';
}

} // namespace

int CarryOutRequest(std::recursive_mutex& lock, Dispatcher dispatch) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    CallProgressScope current;
    std::string error;
    qb::FileMapping mapping = qb::FileMapping::Open(kCallAreaName, &error);
    if (!mapping)
        return 0;
    qb::MappedView view = mapping.Map(&error);
    if (!view || view.size() < kMinimumAreaSize)
        return 0;
    uint8_t* area = view.data();
    current.Set(area, view.size());
    std::optional<RequestHeader> header = ParseRequestHeader(area, view.size());
    if (!header)
        return 0;
    int32_t argLength = header->argumentLength();
    std::vector<char> args;
    try {
        // One NUL more than the block, so the last argument always ends.
        args.assign(static_cast<std::size_t>(argLength) + 1, '\0');
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::memcpy(args.data(), area + header->argumentOffset(), static_cast<std::size_t>(argLength));
    WriteReplyHeader(area, true, 0);
    ReplyBlock reply{reinterpret_cast<char*>(area + kReplyBlockOffset),
                     view.size() - kReplyBlockOffset};
    int32_t result = dispatch(header->command, args.data(), argLength, reply);
    WriteReplyHeader(area, result != 0, argLength);
    return 1;
}

void SetCallError(int32_t code) {
    gCallError.store(code);
}

int32_t GetCallError() {
    return gCallError.load();
}

} // namespace qbsupport
