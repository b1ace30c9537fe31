// The call channel: the application writes one request into the named area and sends the call
// message to the plug-in window; the plug-in carries it out and leaves the reply in the area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace qbsupport {

constexpr const char* kCallAreaName = "dIDEdavir PlugInCall";
constexpr uint32_t MSG_PLUGIN_CALL = 1324; // WM_USER + 300
constexpr uint32_t MSG_LAST_ERROR = 1325;
constexpr uint32_t MSG_IS_BUSY = 1326;
constexpr uint32_t MSG_TOOLBAR_REFRESH = 1327;

constexpr int32_t ERR_VIEWER_BUSY = 2211;

constexpr const char* kCancelMarker = "ACROBAT-CALL-CANCEL";
constexpr std::size_t kCancelMarkerLength = 19;
constexpr std::size_t kProgressOffset = kCancelMarkerLength + 1;
constexpr std::size_t kReplyHeaderLength = 37;
constexpr std::size_t kReplyBlockOffset = kReplyHeaderLength + 1;
// Most replies start by clearing this much of the reply block.
constexpr std::size_t kClearedReplySize = 513;
// An area smaller than the reply header and a cleared reply cannot be served.
constexpr std::size_t kMinimumAreaSize = kReplyBlockOffset + kClearedReplySize;

// Where a command writes its reply: the call area from offset 38 to its end.
struct ReplyBlock {
    char* data = nullptr;
    std::size_t size = 0;
    bool fits(std::size_t bytes) const { return bytes <= size; }
};

using Dispatcher = int32_t (*)(int32_t command, char* args, int32_t& argLength, ReplyBlock reply);

// Carries out the request now in the call area under `lock`: maps the area, checks the header,
// copies the arguments out, dispatches and writes the reply header. Returns 1 when a reply
// header was written, 0 when the request was refused (the area is then left as it was).
int CarryOutRequest(std::recursive_mutex& lock, Dispatcher dispatch);

// While a request is being carried out: writes "\n%<percent>" (below 100) or "\nFIN" at offset
// 20 and to the debugger output; negative percentages count as 0. 0 when no request is active.
int ReportCallProgress(int percent);
// True when a request is active and the application wrote the cancel marker at offset 0.
bool IsCallCancelled();

void SetCallError(int32_t code);
int32_t GetCallError();

} // namespace qbsupport
