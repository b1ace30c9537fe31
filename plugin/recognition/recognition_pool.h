// Recognition of an import's pages on worker threads, one per core, while the caller's thread
// goes on building the document. Pages wait in a queue as long as the number of workers, so
// memory grows with the workers, not with the pages. Workers touch only the pages handed to
// them: the host and the call area stay with the caller's thread.
#pragma once

#include "recognition/recognised_page.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qbsupport {

class RecognitionPool {
public:
    // Asked while the caller waits, every few tenths of a second: true stops everything.
    using IsCancelled = std::function<bool()>;

    // Starts `workers` workers (at least 1) for pageCount pages, each with its own engine for
    // `languages`. Throws std::system_error when the system cannot start a thread (none is
    // left running then).
    RecognitionPool(std::string languages, int32_t pageCount, unsigned workers);
    // Stops the workers at their next chance and waits for them.
    ~RecognitionPool();
    RecognitionPool(const RecognitionPool&) = delete;
    RecognitionPool& operator=(const RecognitionPool&) = delete;

    // One worker per core the system reports (1 when it reports none).
    static unsigned WorkersForThisMachine();

    // Queues the page, waiting while the queue is full. False when cancelled or when the
    // engine did not start. A page the engine fails on counts as recognised, without words.
    bool Submit(int32_t pageIndex, GreyPage page, const IsCancelled& isCancelled);
    // Waits until every page submitted is recognised; false as for Submit.
    bool Finish(const IsCancelled& isCancelled);
    // Pages recognised so far; any thread.
    int32_t Recognised() const { return recognised_.load(); }
    // True when the engine could not start with the languages.
    bool EngineFailed() const { return engineFailed_.load(); }
    // The words of a page once Finish succeeded.
    const RecognisedWords& Words(int32_t pageIndex) const;

private:
    struct Job {
        int32_t pageIndex;
        GreyPage page;
    };
    void work();
    void stopAndJoin();
    bool failed() const { return engineFailed_.load(); }
    // Waits for `ready` (under the lock), asking isCancelled between waits.
    template <class Ready>
    bool waitFor(std::unique_lock<std::mutex>& lock, Ready ready, const IsCancelled& isCancelled);

    const std::string languages_;
    const std::size_t capacity_;
    std::vector<RecognisedWords> words_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    int32_t submitted_ = 0;
    std::atomic<int32_t> recognised_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> engineFailed_{false};
    std::vector<std::thread> threads_;
};

} // namespace qbsupport
