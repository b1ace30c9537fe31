// The call under way as commands and building blocks see it: its progress text and the
// application's cancel marker. The channel opens a scope around each request.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qbsupport {

// Makes the call area of the request being carried out the current one until the scope ends.
// The area is reached through its open file, never a mapping: an application may shrink the
// file under us, and a file read or write past its end fails where a mapping's would kill us.
class CallProgressScope {
public:
    CallProgressScope();
    ~CallProgressScope();
    CallProgressScope(const CallProgressScope&) = delete;
    CallProgressScope& operator=(const CallProgressScope&) = delete;
    // `fd` stays open for the scope's life; `size` is the area's size when the request began.
    void Set(int fd, std::size_t size);
};

// While a request is being carried out: writes "\n%<percent>" (below 100) or "\nFIN" at offset
// 20 and to the debugger output; negative percentages count as 0. 0 when no request is active.
int ReportCallProgress(int percent);
// True when a request is active and the application wrote the cancel marker at offset 0, the
// area is no longer the size it had (it was taken from us), or the sender of the call has gone.
// Once true, true for the rest of the request.
bool IsCallCancelled();
// True when the area still has the size it had when the request began (the channel writes its
// reply only then). False outside a request.
bool IsCallAreaIntact();

} // namespace qbsupport
