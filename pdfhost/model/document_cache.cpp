/*
 * Keeps documents read from files in one list under one mutex, with the most recently used at the
 * front, and tracks the sum of their estimated byte costs. take removes a matching entry for a
 * caller, put returns one to the front and trims the least recently used, and forget, sweep, clear
 * and setLimits drop entries. Every method that drops entries moves them into a local list
 * declared before its lock, so their documents close after the mutex is released.
 */
#include "model/document_cache.h"

#include <algorithm>

namespace qbhost {
namespace {

// Measured with a Release host on generated files: about 5 KB of qpdf objects a page for text and
// for scans, and a share of the file for the cross-reference table and what is read of it.
constexpr std::size_t kBytesPerPage = 6 << 10;
// The file's share of the cost: a 1 MB file adds 1048576 / 8 = 131072 bytes.
constexpr std::size_t kFileShareDivisor = 8;
constexpr std::size_t kLeastCost = 64 << 10;

// Compares device and inode only, so a file rewritten in place still matches, and forget reaches
// entries read under another name of the same file.
bool sameFile(const qb::FileIdentity& a, const struct stat& st) {
    return a.device == st.st_dev && a.inode == st.st_ino;
}

} // namespace

std::optional<CachedDocument> DocumentCache::take(const std::string& path,
                                                  const qb::FileIdentity& identity, bool repair) {
    std::list<CachedDocument> doomed;
    std::optional<CachedDocument> found;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the first entry that matches both identity and repair is taken; put does not merge
        // duplicates, so a second copy of the same file stays for another caller.
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->path != path) {
                ++it;
            } else if (it->identity != identity) {
                // Same path but another identity means the file changed since it was read, so this
                // entry could never be taken again.
                doomed.splice(doomed.end(), entries_, it++);
            } else if (!found && it->repair == repair) {
                bytes_ -= it->cost;
                found = std::move(*it);
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
        for (const CachedDocument& d : doomed)
            bytes_ -= d.cost;
    }
    return found; // doomed documents close here, outside the lock
}

void DocumentCache::put(CachedDocument doc) {
    std::list<CachedDocument> doomed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A document that is rejected here is neither counted nor kept.
        if (doc.cost > limits_.maxBytes || limits_.maxDocuments == 0)
            return;
        // lastUsed is set only here, so sweep measures idle time from when a document was put
        // back.
        doc.lastUsed = Clock::now();
        bytes_ += doc.cost;
        entries_.push_front(std::move(doc));
        // The new entry sits at the front and, by the check above, fits within the limits on its
        // own, so trimming stops before it is reached.
        dropOverLimits(doomed);
    }
}

void DocumentCache::dropOverLimits(std::list<CachedDocument>& doomed) {
    // Trims from the back, where the least recently used entries are. With maxDocuments 8 and nine
    // entries, the oldest goes, and more go while bytes_ is still over maxBytes.
    while (!entries_.empty() &&
           (entries_.size() > limits_.maxDocuments || bytes_ > limits_.maxBytes)) {
        bytes_ -= entries_.back().cost;
        doomed.splice(doomed.end(), entries_, std::prev(entries_.end()));
    }
}

void DocumentCache::forget(const std::string& path) {
    struct stat st {};
    // stat runs before the lock. When the path no longer exists, only entries with that exact path
    // match.
    bool exists = ::stat(path.c_str(), &st) == 0;
    std::list<CachedDocument> doomed;
    void (*hook)(const std::string&) = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->path == path || (exists && sameFile(it->identity, st))) {
                bytes_ -= it->cost;
                doomed.splice(doomed.end(), entries_, it++);
            } else {
                ++it;
            }
        }
        // The hook is copied under the lock and called after the lock is released; the unlinked
        // entries close when forget returns.
        hook = forgetHook_;
    }
    if (hook)
        hook(path);
}

void DocumentCache::setForgetHook(void (*hook)(const std::string& path)) {
    std::lock_guard<std::mutex> lock(mutex_);
    forgetHook_ = hook;
}

void DocumentCache::sweep(Clock::time_point now) {
    std::list<CachedDocument> doomed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end();) {
            // An entry idle for exactly the limit is dropped too.
            if (now - it->lastUsed >= limits_.idle) {
                bytes_ -= it->cost;
                doomed.splice(doomed.end(), entries_, it++);
            } else {
                ++it;
            }
        }
    }
}

void DocumentCache::clear() {
    std::list<CachedDocument> doomed;
    std::lock_guard<std::mutex> lock(mutex_);
    // entries_ is left empty; the old entries close with doomed, after the lock_guard declared
    // after it has unlocked.
    doomed.swap(entries_);
    bytes_ = 0;
}

void DocumentCache::setLimits(const DocumentCacheLimits& limits) {
    std::list<CachedDocument> doomed;
    std::lock_guard<std::mutex> lock(mutex_);
    limits_ = limits;
    // Lowering the limits trims at once; raising them keeps every entry.
    dropOverLimits(doomed);
}

DocumentCacheLimits DocumentCache::limits() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return limits_;
}

std::size_t DocumentCache::count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

std::size_t DocumentCache::bytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}

DocumentCache& Documents() {
    // Never destroyed: at exit qpdf's own statics may be gone before a cached document. The host
    // clears it before it leaves; what a test leaves stays reachable.
    static DocumentCache* cache = new DocumentCache;
    return *cache;
}

std::size_t EstimatedCost(const qb::FileIdentity& identity, std::size_t pages) {
    // A negative size counts as zero. Example: 100 pages of a 1 MB file cost 614400 + 131072 =
    // 745472 bytes; 2 pages of a 40 KB file cost 12288 + 5120 = 17408, which is raised to the
    // 65536 floor.
    auto share = static_cast<std::size_t>(std::max<off_t>(identity.size, 0)) / kFileShareDivisor;
    return std::max(kLeastCost, pages * kBytesPerPage + share);
}

} // namespace qbhost
