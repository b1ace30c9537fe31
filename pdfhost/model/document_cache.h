// Documents kept open between calls, so that a call on a long document does not read its whole
// page tree again. A document comes back only for the same path, repair setting and file identity
// (device, inode, size, times in nanoseconds), and only as it was read: a caller that changed it,
// or could have, closes it for good (see CloseDocument).
#pragma once

#include "model/document.h"
#include "platform/file_identity.h"

#include <chrono>
#include <list>
#include <mutex>
#include <optional>

namespace qbhost {

// A document read from a file, apart from any caller's use of it. qpdf keeps the file open,
// which also keeps its inode from being given to another file while the entry lives.
struct CachedDocument {
    std::string path;
    qb::FileIdentity identity;
    bool repair = false;
    std::unique_ptr<QPDF> qpdf;
    std::optional<qbapi::StdSecurityData> security;
    qbapi::ASInt32 permissions = qbapi::kPermAll;
    bool treeRead = false;                // as DocState's: a later caller goes on from there
    std::optional<std::size_t> pageCount; // by descent
    std::size_t cost = 0;                 // estimated bytes held
    std::chrono::steady_clock::time_point lastUsed;
};

struct DocumentCacheLimits {
    std::size_t maxDocuments = 8;
    std::size_t maxBytes = std::size_t(192) << 20;
    std::chrono::seconds idle{60};
};

class DocumentCache {
public:
    using Clock = std::chrono::steady_clock;

    // The document read from path when the file had this identity, taken out of the cache (one
    // caller at a time). Entries of path with another identity are dropped.
    std::optional<CachedDocument> take(const std::string& path, const qb::FileIdentity& identity,
                                       bool repair);
    // Keeps doc (most recently used), then drops the least recently used over the limits. A
    // document over the byte limit on its own is not kept.
    void put(CachedDocument doc);
    // Drops what was read from path, and from the file now at path under any name.
    void forget(const std::string& path);
    // Drops the documents unused for the idle time.
    void sweep(Clock::time_point now = Clock::now());
    void clear();

    // Called with the path on every forget, after the cache's own entries went (the renderer
    // drops its documents of the file there).
    void setForgetHook(void (*hook)(const std::string& path));

    void setLimits(const DocumentCacheLimits& limits);
    DocumentCacheLimits limits() const;
    std::size_t count() const;
    std::size_t bytes() const; // sum of the entries' estimated costs

private:
    // Moves the least recently used entries over the limits to doomed (the lock held).
    void dropOverLimits(std::list<CachedDocument>& doomed);

    mutable std::mutex mutex_;
    std::list<CachedDocument> entries_; // most recently used first
    std::size_t bytes_ = 0;
    DocumentCacheLimits limits_;
    void (*forgetHook_)(const std::string&) = nullptr;
};

// The host's one cache.
DocumentCache& Documents();

// What a document of this file and page count is taken to hold in memory: qpdf's parsed objects
// (the page dictionaries, the tree, the cross-reference table) grow with the pages and the file.
std::size_t EstimatedCost(const qb::FileIdentity& identity, std::size_t pages);

} // namespace qbhost
