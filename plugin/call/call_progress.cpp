#include "call/call_progress.h"

#include "platform/sinks.h"
#include "platform/window.h"
#include "protocol/call_area.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace qbsupport {
namespace {

// The area of the request being carried out; set only during one.
int gCurrentFd = -1;
std::size_t gCurrentSize = 0;
bool gCancelled = false;

void Clear() {
    gCurrentFd = -1;
    gCurrentSize = 0;
    gCancelled = false;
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
    return 1;
}

bool IsCallCancelled() {
    if (gCurrentFd < 0)
        return false;
    if (gCancelled)
        return true;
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
