/*
 * Keeps one process-wide stop flag, set and cleared explicitly. It uses relaxed atomics because
 * the flag orders no other data.
 */
#include "core/host_stop.h"

#include <atomic>

namespace qbhost {
namespace {

std::atomic<bool> gStopRequested{false};

} // namespace

void RequestHostStop() {
    gStopRequested.store(true, std::memory_order_relaxed);
}

bool HostStopRequested() {
    return gStopRequested.load(std::memory_order_relaxed);
}

void ClearHostStop() {
    gStopRequested.store(false, std::memory_order_relaxed);
}

} // namespace qbhost
