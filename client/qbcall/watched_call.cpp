/*
 * Runs one channel call on a worker thread while the calling thread waits for signals in
 * 100-millisecond slices. On each pass it relays any watched signal and refreshes the progress
 * display, until the worker marks the call done.
 */
#include "watched_call.h"

#include <atomic>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <thread>

namespace qbcall {

qbclient::CallOutcome CallWatched(qbclient::CallChannel& channel, ProgressDisplay& progress,
                                  int command, const std::vector<std::string>& args,
                                  std::size_t areaSize, std::initializer_list<int> watched,
                                  const std::function<void(int)>& onSignal,
                                  const bool* ignoreWatchedAfter) {
    sigset_t signals, previous;
    sigemptyset(&signals);
    for (int signal : watched)
        sigaddset(&signals, signal);
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, &previous); // the worker inherits the mask

    qbclient::CallOutcome outcome;
    std::atomic<bool> done{false};
    pthread_t waiter = pthread_self();
    std::thread worker([&] {
        outcome = channel.Call(command, args, areaSize);
        done = true;
        // The wake-up makes sigtimedwait return at once instead of at the end of its tick.
        pthread_kill(waiter, SIGUSR1);
    });
    while (!done) {
        timespec tick{0, 100 * 1000 * 1000};
        int signal = sigtimedwait(&signals, nullptr, &tick);
        // A timeout returns -1 and falls through to the progress update, as the wake-up does.
        if (signal > 0 && signal != SIGUSR1)
            onSignal(signal);
        progress.Update(channel.ReadProgress());
    }
    worker.join();
    // Collect the wake-up and any late signal that may still be pending, then restore the mask.
    timespec none{0, 0};
    while (sigtimedwait(&signals, nullptr, &none) > 0) {
    }
    if (ignoreWatchedAfter && *ignoreWatchedAfter)
        for (int signal : watched)
            std::signal(signal, SIG_IGN); // also drops one that came after the collection
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return outcome;
}

} // namespace qbcall
