#include "call/call_progress.h"

#include "platform/sinks.h"
#include "protocol/call_area.h"

#include <cstdio>
#include <cstring>

namespace qbsupport {
namespace {

// The view of the request being carried out; set only during one.
uint8_t* gCurrentView = nullptr;
std::size_t gCurrentSize = 0;

void Clear() {
    gCurrentView = nullptr;
    gCurrentSize = 0;
}

} // namespace

// Cleared on entry too, and on every way out of a request.
CallProgressScope::CallProgressScope() {
    Clear();
}

CallProgressScope::~CallProgressScope() {
    Clear();
}

void CallProgressScope::Set(uint8_t* area, std::size_t size) {
    gCurrentView = area;
    gCurrentSize = size;
}

int ReportCallProgress(int percent) {
    if (gCurrentView == nullptr)
        return 0;
    if (percent < 0)
        percent = 0;
    char text[16];
    if (percent < 100)
        std::snprintf(text, sizeof text, "\n%%%d", percent);
    else
        std::snprintf(text, sizeof text, "\n%s", qbprotocol::kProgressDone);
    std::size_t length = std::strlen(text);
    std::memcpy(gCurrentView + qbprotocol::kProgressOffset, text, length + 1);
    qb::OutputDebugString(text);
    return 1;
}

bool IsCallCancelled() {
    return gCurrentView != nullptr && gCurrentSize >= qbprotocol::kCancelMarkerLength &&
           std::memcmp(gCurrentView, qbprotocol::kCancelMarker, qbprotocol::kCancelMarkerLength) ==
               0;
}

} // namespace qbsupport
