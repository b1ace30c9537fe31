#include "call/call_progress.h"

#include "platform/sinks.h"
#include "platform/window.h"
#include "protocol/call_area.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace qbsupport {
namespace {

// The area of the request being carried out; set only during one.
int gCurrentFd = -1;
std::size_t gCurrentSize = 0;
bool gCancelled = false;
int64_t gLastCheckMs = -1; // of the cancel marker; -1: not yet in this request

// Loops over rows and strips ask for the marker far more often than anyone can press a button,
// and each look costs three system calls: look again only after this long, or after the next
// step of progress (so that a job always stops at the step after a cancel).
constexpr int64_t kCheckIntervalMs = 10;

int64_t nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

bool checkDue() {
    const int64_t now = nowMs();
    if (gLastCheckMs >= 0 && now - gLastCheckMs < kCheckIntervalMs)
        return false;
    gLastCheckMs = now;
    return true;
}

void Clear() {
    gCurrentFd = -1;
    gCurrentSize = 0;
    gCancelled = false;
    gLastCheckMs = -1;
}

bool SameSize() {
    struct stat st {};
    return fstat(gCurrentFd, &st) == 0 && static_cast<std::size_t>(st.st_size) == gCurrentSize;
}

bool ReadAt(void* data, std::size_t bytes, off_t offset) {
    ssize_t n;
    do
        n = pread(gCurrentFd, data, bytes, offset);
    while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(bytes);
}

} // namespace

// Cleared on entry too, and on every way out of a request.
CallProgressScope::CallProgressScope() {
    Clear();
}

CallProgressScope::~CallProgressScope() {
    Clear();
}

void CallProgressScope::Set(int fd, std::size_t size) {
    gCurrentFd = fd;
    gCurrentSize = size;
    gCancelled = false;
    gLastCheckMs = -1;
}

int ReportCallProgress(int percent) {
    if (gCurrentFd < 0)
        return 0;
    if (percent < 0)
        percent = 0;
    char text[16];
    if (percent < 100)
        std::snprintf(text, sizeof text, "\n%%%d", percent);
    else
        std::snprintf(text, sizeof text, "\n%s", qbprotocol::kProgressDone);
    std::size_t length = std::strlen(text) + 1;
    // A write past the end would grow a file that is no longer ours to write.
    if (SameSize() && qbprotocol::kProgressOffset + length <= gCurrentSize) {
        ssize_t n;
        do
            n = pwrite(gCurrentFd, text, length, qbprotocol::kProgressOffset);
        while (n < 0 && errno == EINTR);
    }
    qb::OutputDebugString(text);
    gLastCheckMs = -1;
    return 1;
}

bool IsCallCancelled() {
    if (gCurrentFd < 0)
        return false;
    if (gCancelled)
        return true;
    if (!checkDue())
        return false;
    char marker[qbprotocol::kCancelMarkerLength];
    // A sender that left reads no reply: its job stops as a cancelled one does.
    gCancelled = !SameSize() || !ReadAt(marker, sizeof marker, 0) ||
                 std::memcmp(marker, qbprotocol::kCancelMarker, sizeof marker) == 0 ||
                 qb::CurrentSenderGone();
    return gCancelled;
}

bool IsCallAreaIntact() {
    return gCurrentFd >= 0 && SameSize();
}

} // namespace qbsupport
