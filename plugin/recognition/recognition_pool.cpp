/*
 * Recognises pages on a fixed set of worker threads, each owning its own PageRecognizer, while the
 * caller submits pages one by one. Submit queues a page and waits while the queue holds as many
 * jobs as there are workers. Workers take jobs, recognise them outside the lock, and store the
 * words at the page's index. Finish waits until the count of recognised pages reaches the count
 * submitted. One mutex guards the queue and counters, and one condition variable announces every
 * change; waits recheck the caller's cancel test every 100 ms, and a cancel sets stop_ so the
 * workers end.
 */
#include "recognition/recognition_pool.h"

#include "recognition/page_recognizer.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace qbsupport {
namespace {

constexpr auto kCancelPollInterval = std::chrono::milliseconds(100);

} // namespace

RecognitionPool::RecognitionPool(std::string languages, int32_t pageCount, unsigned workers)
    : languages_(std::move(languages)), capacity_(std::max(workers, 1u)),
      words_(static_cast<std::size_t>(std::max(pageCount, 0))) {
    try {
        for (std::size_t i = 0; i < capacity_; ++i)
            threads_.emplace_back([this] {
                // Nothing may leave a thread: a worker that fails stops the pool.
                try {
                    work();
                } catch (...) {
                    // Flags the failure and wakes any waiting caller.
                    engineFailed_ = true;
                    changed_.notify_all();
                }
            });
    } catch (...) {
        // The workers already running are stopped and joined: the pool is never finished.
        stopAndJoin();
        throw;
    }
}

RecognitionPool::~RecognitionPool() {
    stopAndJoin();
}

void RecognitionPool::stopAndJoin() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock, so a worker between its predicate check and its wait cannot miss the
        // wake-up.
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_)
        if (t.joinable())
            t.join();
}

unsigned RecognitionPool::WorkersForThisMachine() {
    return std::max(std::thread::hardware_concurrency(), 1u);
}

template <class Ready>
bool RecognitionPool::waitFor(std::unique_lock<std::mutex>& lock, Ready ready,
                              const IsCancelled& isCancelled) {
    for (;;) {
        if (failed())
            return false;
        if (ready())
            return true;
        if (isCancelled && isCancelled()) {
            stop_ = true;
            changed_.notify_all();
            return false;
        }
        // A timed wait, so isCancelled is rechecked even when no worker notifies.
        changed_.wait_for(lock, kCancelPollInterval);
    }
}

bool RecognitionPool::Submit(int32_t pageIndex, GreyPage page, const IsCancelled& isCancelled) {
    if (pageIndex < 0 || static_cast<std::size_t>(pageIndex) >= words_.size())
        return false;
    std::unique_lock<std::mutex> lock(mutex_);
    // With 4 workers, a fifth queued page waits until a worker takes one off the queue.
    if (!waitFor(
            lock, [&] { return queue_.size() < capacity_; }, isCancelled))
        return false;
    queue_.push_back(Job{pageIndex, std::move(page)});
    ++submitted_;
    lock.unlock();
    changed_.notify_all();
    return true;
}

bool RecognitionPool::Finish(const IsCancelled& isCancelled) {
    std::unique_lock<std::mutex> lock(mutex_);
    // recognised_ counts pages whose recognition returned, readable or not.
    return waitFor(
        lock, [&] { return recognised_.load() == submitted_; }, isCancelled);
}

const RecognisedWords& RecognitionPool::Words(int32_t pageIndex) const {
    // at throws std::out_of_range for an index outside 0..pageCount-1.
    return words_.at(static_cast<std::size_t>(pageIndex));
}

void RecognitionPool::work() {
    // The engine starts here, on the worker, so that the workers load their trained data
    // together while the caller reads the first pages.
    std::unique_ptr<PageRecognizer> recognizer = PageRecognizer::Create(languages_);
    if (!recognizer) {
        engineFailed_ = true;
        changed_.notify_all();
        return;
    }
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Stop is tested first, so a stopped pool leaves queued jobs untaken.
        changed_.wait(lock, [&] { return stop_.load() || !queue_.empty(); });
        if (stop_)
            return;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        // Wakes a Submit that is waiting for room in the queue.
        changed_.notify_all();

        // stop_ doubles as the engine's cancel flag, so stopping the pool aborts the page in
        // progress.
        std::optional<RecognisedWords> words = recognizer->Recognise(job.page, stop_);
        // Frees the page's pixels before the lock is taken again.
        job.page = GreyPage();
        lock.lock();
        // A page finished after a stop is neither stored nor counted.
        if (stop_)
            return;
        // A page the engine cannot read gets no words: it stays a picture, as without a layer.
        if (words)
            words_[static_cast<std::size_t>(job.pageIndex)] = std::move(*words);
        ++recognised_;
        lock.unlock();
        changed_.notify_all();
    }
}

} // namespace qbsupport
