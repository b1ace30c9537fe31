/*
 * Carries out one request from the shared call area and gives handlers progress, cancel and error
 * helpers. CarryOutRequest holds the caller's lock for the whole request and maps the named area.
 * It parses the header, copies the arguments into a private buffer, writes a provisional reply
 * header, dispatches, then rewrites that header with the outcome. While it runs, the mapped view
 * is published in gCurrentView and gCurrentSize, so ReportCallProgress and IsCallCancelled can
 * reach the area. gCallError is an atomic code kept apart from the view and set and read
 * independently of requests.
 */
#include "host/call_channel.h"

#include "host/call_header.h"
#include "platform/file_mapping.h"
#include "platform/sinks.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace qbsupport {
namespace {

// The view of the request being carried out; set only during one.
uint8_t* gCurrentView = nullptr;
std::size_t gCurrentSize = 0;
std::atomic<int32_t> gCallError{0};

// Clears the current view on every way out of a request.
struct CurrentViewScope {
    CurrentViewScope() { Clear(); }
    ~CurrentViewScope() { Clear(); }
    void Set(uint8_t* view, std::size_t size) {
        gCurrentView = view;
        gCurrentSize = size;
    }
    static void Clear() {
        gCurrentView = nullptr;
        gCurrentSize = 0;
    }
};

void WriteReplyHeader(uint8_t* area, bool ok, int32_t length) {
    // The text is 19 + 1 + 6 + 1 + 10 = 37 characters, exactly kReplyHeaderLength, inside a
    // 46-byte buffer; e.g. length 42 gives "RET_OK:" followed by 42 right-aligned in ten places.
    char header[kReplyBlockOffset + 8];
    int n = std::snprintf(header, sizeof header, "ACROBAT-PLUGIN-CALL:%s:%10d",
                          ok ? "RET_OK" : "RET_NG", static_cast<int>(length));
    // A length of eleven characters cannot come from a request; keep the header its size.
    std::size_t written = n < 0 ? 0 : static_cast<std::size_t>(n);
    if (written > kReplyHeaderLength)
        written = kReplyHeaderLength;
    std::memcpy(area, header, written);
    // The NUL lands at offset 37, so the reply block at offset 38 begins right after the header.
    area[written] = '\0';
}

} // namespace

int CarryOutRequest(std::recursive_mutex& lock, Dispatcher dispatch) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    CurrentViewScope current;
    std::string error;
    qb::FileMapping mapping = qb::FileMapping::Open(kCallAreaName, &error);
    if (!mapping)
        return 0;
    qb::MappedView view = mapping.Map(&error);
    // The area must hold at least 38 + 513 = 551 bytes.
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
    // The arguments are copied out before the area is written, so the handler's reply cannot
    // overwrite them.
    std::memcpy(args.data(), area + header->argumentOffset(), static_cast<std::size_t>(argLength));
    // The provisional header replaces the request header before the handler runs, and the area no
    // longer holds the request tag.
    WriteReplyHeader(area, true, 0);
    ReplyBlock reply{reinterpret_cast<char*>(area + kReplyBlockOffset),
                     view.size() - kReplyBlockOffset};
    int32_t result = dispatch(header->command, args.data(), argLength, reply);
    // The length reported is argLength after the handler, which receives it by reference. Once a
    // handler has run, 1 is returned whatever its result.
    WriteReplyHeader(area, result != 0, argLength);
    return 1;
}

int ReportCallProgress(int percent) {
    if (gCurrentView == nullptr)
        return 0;
    if (percent < 0)
        percent = 0;
    char text[16];
    // E.g. 42 writes "\n%42" at offset 20; 100 or more writes "\nFIN". Any int fits the 16-byte
    // buffer.
    if (percent < 100)
        std::snprintf(text, sizeof text, "\n%%%d", percent);
    else
        std::snprintf(text, sizeof text, "\nFIN");
    std::size_t length = std::strlen(text);
    std::memcpy(gCurrentView + kProgressOffset, text, length + 1);
    qb::OutputDebugString(text);
    return 1;
}

bool IsCallCancelled() {
    // The cancel marker is read at offset 0, the place where the reply header is written.
    return gCurrentView != nullptr && gCurrentSize >= kCancelMarkerLength &&
           std::memcmp(gCurrentView, kCancelMarker, kCancelMarkerLength) == 0;
}

void SetCallError(int32_t code) {
    gCallError.store(code);
}

int32_t GetCallError() {
    return gCallError.load();
}

} // namespace qbsupport
