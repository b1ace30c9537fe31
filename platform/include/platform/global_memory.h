// Movable global memory blocks: a handle to a block with a lock count.
// Exported with C linkage so that callers of the image library can lock, size and free DIB handles.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct GlobalBlock* HGLOBAL;

enum {
    GMEM_FIXED = 0x0000,
    GMEM_MOVEABLE = 0x0002,
    GMEM_ZEROINIT = 0x0040,
    GHND = GMEM_MOVEABLE | GMEM_ZEROINIT,
};

/* Allocates a block of `bytes` bytes; null when memory is short. */
HGLOBAL GlobalAlloc(unsigned flags, size_t bytes);
/* Pointer to the block's data, counting one more lock; null for a null or invalid handle. */
void* GlobalLock(HGLOBAL block);
/* Counts one lock less; returns nonzero while the block stays locked. */
int GlobalUnlock(HGLOBAL block);
/* Size in bytes given at allocation; 0 for a null or invalid handle. */
size_t GlobalSize(HGLOBAL block);
/* Frees the block, locked or not; returns null on success, the handle itself on failure. */
HGLOBAL GlobalFree(HGLOBAL block);
/* Current lock count (not in the original interface; for tests and diagnostics). */
unsigned GlobalLockCount(HGLOBAL block);

#ifdef __cplusplus
}

namespace qb {

// Owns a global block; frees it unless released.
class GlobalHandle {
public:
    GlobalHandle() = default;
    explicit GlobalHandle(HGLOBAL block) : block_(block) {}
    GlobalHandle(const GlobalHandle&) = delete;
    GlobalHandle& operator=(const GlobalHandle&) = delete;
    GlobalHandle(GlobalHandle&& other) noexcept : block_(other.release()) {}
    GlobalHandle& operator=(GlobalHandle&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~GlobalHandle() { reset(); }

    HGLOBAL get() const { return block_; }
    explicit operator bool() const { return block_ != nullptr; }
    HGLOBAL release() {
        HGLOBAL block = block_;
        block_ = nullptr;
        return block;
    }
    void reset(HGLOBAL block = nullptr) {
        if (block_)
            GlobalFree(block_);
        block_ = block;
    }

private:
    HGLOBAL block_ = nullptr;
};

// Holds one lock on a block for a scope.
class GlobalLockGuard {
public:
    explicit GlobalLockGuard(HGLOBAL block) : block_(block), data_(GlobalLock(block)) {}
    GlobalLockGuard(const GlobalLockGuard&) = delete;
    GlobalLockGuard& operator=(const GlobalLockGuard&) = delete;
    ~GlobalLockGuard() {
        if (data_)
            GlobalUnlock(block_);
    }
    void* data() const { return data_; }
    uint8_t* bytes() const { return static_cast<uint8_t*>(data_); }

private:
    HGLOBAL block_;
    void* data_;
};

} // namespace qb
#endif
