/*
 * Draws upcoming pages on background threads so that a caller stepping through a document finds
 * them ready. Follow records each successful draw. When that draw is the same drawing of the next
 * page and the surface is small enough, Follow queues up to kDepth following pages and drops jobs
 * for anything else. Worker threads start with the first such sequence; each takes Queued jobs and
 * draws them outside the lock with its own MuPDF context, then marks them Done or Failed. Take
 * hands a finished or running job's pixels to the caller and erases the job. Forget and Sweep post
 * chores that each thread runs once, while all shared state stays under mutex_ and changed_ wakes
 * workers and waiters.
 */
#include "render/read_ahead.h"

#include "handles/c_handles.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

namespace qbhost {
namespace {

// Positive nice value handed to setpriority in run, so drawing threads give way to the caller's
// thread for a core.
constexpr int kNiceness = 10;

// Seconds from a clock that never goes back, so the idle spans in Follow and Sweep are not thrown
// off by wall-clock changes.
double MonotonicNow() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Bytes for a whole surface, stride bytes per row times height; Follow compares it with
// kLargestSurface and draw sizes each job's buffer with it.
std::size_t SurfaceBytes(const DrawInputs& inputs) {
    return inputs.stride * static_cast<std::size_t>(inputs.height);
}

} // namespace

// Every field but index; operator== and follows build on it, and Follow uses it to keep only jobs
// for the current drawing.
bool DrawInputs::sameDrawing(const DrawInputs& other) const {
    return path == other.path && identity == other.identity && pages == other.pages &&
           matrix == other.matrix && clip == other.clip && width == other.width &&
           height == other.height && stride == other.stride;
}

bool DrawInputs::operator==(const DrawInputs& other) const {
    return index == other.index && sameDrawing(other);
}

// True only for the very next page, e.g. index 5 after 4 with everything else equal; a jump or a
// step back breaks the sequence.
bool DrawInputs::follows(const DrawInputs& earlier) const {
    return index == earlier.index + 1 && sameDrawing(earlier);
}

// stopping_ is set under the lock so no worker misses it between testing its wait condition and
// sleeping; a worker mid-draw finishes that page, sees stopping_ on its next wait and returns, and
// only then is it joined.
ReadAhead::~ReadAhead() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

bool ReadAhead::Take(const DrawInputs& inputs, const QbBgrSurface& surface) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Dropped jobs are on their way out and claimed ones already belong to another caller, so
    // neither may serve this request.
    auto job = std::find_if(jobs_.begin(), jobs_.end(), [&](const Job& j) {
        return !j.dropped && !j.claimed && j.inputs == inputs;
    });
    if (job == jobs_.end())
        return false;
    if (job->state == Job::State::Queued) {
        // Not begun (the threads run at a lower priority, and the machine may be busy): the
        // caller is quicker drawing it now than waiting for a thread to start.
        jobs_.erase(job);
        return false;
    }
    job->claimed = true; // from here on only this caller erases it
    // The wait releases the lock so the worker can finish; the list iterator stays valid because
    // nothing else erases a claimed job.
    changed_.wait(
        lock, [&] { return job->state == Job::State::Done || job->state == Job::State::Failed; });
    bool done = job->state == Job::State::Done;
    if (done) {
        const auto& clip = inputs.clip;
        // Only the clip is copied, row by row, so pixels outside it in the caller's surface keep
        // their values. Rows run bottom-up, 3 bytes a pixel: with height 100, clip row y = 10 is
        // buffer row 89.
        std::size_t rowBytes = std::size_t(clip[2] - clip[0]) * 3;
        for (int y = clip[1]; y < clip[3]; ++y) {
            std::size_t at = std::size_t(inputs.height - 1 - y) * inputs.stride + clip[0] * 3u;
            std::memcpy(surface.bits + at, job->bits.data() + at, rowBytes);
        }
        ++served_;
    }
    // A Failed job is erased too, so a repeat Take for the same inputs returns false and the
    // caller draws it.
    jobs_.erase(job);
    return done;
}

void ReadAhead::Follow(const DrawInputs& inputs) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A sequence needs a previous draw, this being the same drawing of the next page, and a
    // surface within kLargestSurface; e.g. stride 3000 times 1000 rows is 3,000,000 bytes and
    // qualifies.
    bool sequence = haveLast_ && inputs.follows(last_) && SurfaceBytes(inputs) <= kLargestSurface;
    last_ = inputs;
    haveLast_ = true;
    // Sweep compares its idle span with this time to decide whether queued and finished jobs are
    // stale.
    lastFollowed_ = MonotonicNow();
    // Only the pages right after this one are still wanted.
    auto wanted = [&](const DrawInputs& ahead) {
        return sequence && ahead.index > inputs.index && ahead.index <= inputs.index + kDepth &&
               ahead.sameDrawing(inputs);
    };
    // Claimed jobs stay because a caller waits on them, and wanted ones stay for later. A job
    // mid-draw cannot be erased under its thread, so it is only marked; everything else goes now.
    for (auto job = jobs_.begin(); job != jobs_.end();) {
        if (job->claimed || wanted(job->inputs)) {
            ++job;
        } else if (job->state == Job::State::Drawing) {
            job->dropped = true; // its thread erases it when done
            ++job;
        } else {
            job = jobs_.erase(job);
        }
    }
    // Threads start only once a real sequence appears; if none could be created, nothing is
    // queued.
    if (!sequence || !startThreads())
        return;
    // Queues up to kDepth pages after this one, stopping before pages: at index 7 of 9 pages only
    // index 8 is queued.
    for (int index = inputs.index + 1; index <= inputs.index + kDepth && index < inputs.pages;
         ++index) {
        DrawInputs ahead = inputs;
        ahead.index = index;
        // A page already queued, drawing or done for these exact inputs is not queued a second
        // time.
        bool queued = std::any_of(jobs_.begin(), jobs_.end(),
                                  [&](const Job& j) { return !j.dropped && j.inputs == ahead; });
        if (!queued)
            jobs_.emplace_back().inputs = ahead;
    }
    // Unlocking before notifying lets woken workers take the lock at once.
    lock.unlock();
    changed_.notify_all();
}

void ReadAhead::Forget(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (threads_.empty())
        return;
    // Each running thread must do this chore once, so pending starts at the thread count; with no
    // threads there is no context to clear.
    chores_.push_back(Chore{path, 0, int(threads_.size())});
    ++choresPosted_;
    changed_.notify_all();
}

void ReadAhead::Sweep(double idleSeconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (threads_.empty())
        return;
    // Pages drawn for a caller that stopped asking would hold their memory until it asks again.
    if (MonotonicNow() - lastFollowed_ >= idleSeconds)
        jobs_.remove_if([](const Job& j) { return !j.claimed && j.state != Job::State::Drawing; });
    // An empty path marks the chore as a sweep of each thread's own documents.
    chores_.push_back(Chore{"", idleSeconds, int(threads_.size())});
    ++choresPosted_;
    changed_.notify_all();
}

int ReadAhead::served() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return served_;
}

void ReadAhead::WaitUntilIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Done and Failed jobs may remain; only Queued and Drawing ones keep this waiting.
    changed_.wait(lock, [&] {
        return std::none_of(jobs_.begin(), jobs_.end(), [](const Job& j) {
            return j.state == Job::State::Queued || j.state == Job::State::Drawing;
        });
    });
}

bool ReadAhead::startThreads() {
    if (!threads_.empty())
        return true;
    // hardware_concurrency may report 0, hence at least 1; on a single core only one thread
    // starts.
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // New threads begin at the current chore count, so they do only chores posted after they
    // exist.
    std::size_t choresDone = choresPosted_;
    try {
        // Runs under Follow's lock, and each thread takes that same lock before touching shared
        // state, so it sees the list as Follow leaves it.
        for (unsigned i = 0; i < std::min(kThreads, cores); ++i)
            threads_.emplace_back([this, choresDone] { run(choresDone); });
    } catch (const std::system_error&) {
        // Fewer threads, or none: then nothing is drawn ahead.
    }
    return !threads_.empty();
}

// Each thread has its own context; chores posted to all threads are done by each, in order.
void ReadAhead::run(std::size_t choresDone) {
    // Drawing ahead must never keep the caller (nor the process it answers) waiting for a core.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kNiceness);
    // The context lives as long as the thread. If it is null, draw fails every job and chores are
    // only counted off.
    ScopedMupdf mupdf(qb_mupdf_new());
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        auto job = jobs_.end();
        // The predicate also looks up the first Queued job, so job is set when the wait ends.
        changed_.wait(lock, [&] {
            job = std::find_if(jobs_.begin(), jobs_.end(),
                               [](const Job& j) { return j.state == Job::State::Queued; });
            return stopping_ || job != jobs_.end() || choresDone < choresPosted_;
        });
        // Stopping takes precedence over queued work and pending chores; the destructor joins
        // right after.
        if (stopping_)
            return;
        // Pending chores are done first, under the lock, before a job is taken up.
        doChores(mupdf.get(), choresDone);
        if (job == jobs_.end())
            continue;
        // While Drawing the job stays in the list (callers only mark it dropped) and only this
        // thread touches its inputs.
        job->state = Job::State::Drawing;
        // Drawing runs unlocked so Take, Follow and other threads are not held up; the job's list
        // node stays put while it is Drawing.
        lock.unlock();
        std::vector<unsigned char> bits;
        bool ok = draw(mupdf.get(), job->inputs, &bits);
        lock.lock();
        job->state = ok ? Job::State::Done : Job::State::Failed;
        // The pixels are stored even on failure, but Take reads them only when the job is Done.
        job->bits = std::move(bits);
        // A dropped job that no caller claimed has no one else to erase it; a claimed one is left
        // for its waiting Take.
        if (job->dropped && !job->claimed)
            jobs_.erase(job);
        changed_.notify_all();
    }
}

void ReadAhead::doChores(QbMupdf* mupdf, std::size_t& choresDone) {
    // chores_ holds only the latest chores, so the chore numbered choresDone sits at choresDone -
    // first: with 5 posted and 2 kept, first is 3 and chore 4 is at index 1.
    std::size_t first = choresPosted_ - chores_.size();
    for (; choresDone < choresPosted_; ++choresDone) {
        Chore& chore = chores_[choresDone - first];
        if (mupdf && !chore.forget.empty())
            qb_mupdf_forget(mupdf, chore.forget.c_str());
        else if (mupdf)
            qb_mupdf_sweep(mupdf, MonotonicNow(), chore.idleSeconds);
        --chore.pending;
    }
    // A chore leaves once every thread has done it. Only the front is trimmed, so the numbering
    // that first relies on stays consistent.
    while (!chores_.empty() && chores_.front().pending == 0)
        chores_.erase(chores_.begin());
}

bool ReadAhead::draw(QbMupdf* mupdf, const DrawInputs& in, std::vector<unsigned char>* bits) {
    if (!mupdf)
        return false;
    try {
        // A failed allocation for a large surface fails this job alone instead of ending the
        // thread.
        bits->assign(SurfaceBytes(in), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The source names the file and its identity and passes no bytes.
    QbPdfSource source{in.path.c_str(), in.identity.c_str(), nullptr, 0};
    QbBgrSurface surface{bits->data(), in.width, in.height, in.stride};
    return qb_mupdf_draw_page(mupdf, &source, in.pages, in.index, in.matrix.data(), in.clip.data(),
                              &surface, nullptr, 0) == QB_DRAW_OK;
}

} // namespace qbhost
