// A call run on a worker thread while the calling thread shows its progress and takes signals.
#pragma once

#include "client/call_channel.h"
#include "progress_display.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace qbcall {

// Blocks `watched` and SIGUSR1 (the worker's wake-up; the worker inherits the mask), runs
// channel.Call on a worker thread and, until it is done, updates `progress` every tenth of a
// second and hands each watched signal that arrives to `onSignal` (which may end the process).
// What is still pending when the call is over is collected before the mask is restored: a
// wake-up left pending would end the process. When `ignoreWatchedAfter` is true by then, the
// watched signals are ignored from then on: the caller has already acted on one (a cancel), and
// a repeat that lands while it reports the outcome must not end it unreported.
qbclient::CallOutcome CallWatched(qbclient::CallChannel& channel, ProgressDisplay& progress,
                                  int command, const std::vector<std::string>& args,
                                  std::size_t areaSize, std::initializer_list<int> watched,
                                  const std::function<void(int)>& onSignal,
                                  const bool* ignoreWatchedAfter = nullptr);

} // namespace qbcall
