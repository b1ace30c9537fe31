// The call under way as commands and building blocks see it: its progress text and the
// application's cancel marker. The channel opens a scope around each request.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qbsupport {

// Makes the area of the request being carried out the current one until the scope ends.
class CallProgressScope {
public:
    CallProgressScope();
    ~CallProgressScope();
    CallProgressScope(const CallProgressScope&) = delete;
    CallProgressScope& operator=(const CallProgressScope&) = delete;
    void Set(uint8_t* area, std::size_t size);
};

// While a request is being carried out: writes "\n%<percent>" (below 100) or "\nFIN" at offset
// 20 and to the debugger output; negative percentages count as 0. 0 when no request is active.
int ReportCallProgress(int percent);
// True when a request is active and the application wrote the cancel marker at offset 0.
bool IsCallCancelled();

} // namespace qbsupport
