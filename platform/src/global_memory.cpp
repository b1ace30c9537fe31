#include "platform/global_memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

// The block header is self-describing (no registry), so a handle made by one copy of this code,
// say inside the image library, can be locked and freed by another copy in the caller.
struct GlobalBlock {
    uint32_t magic;
    unsigned lockCount;
    size_t size;
    unsigned char* data;
};

namespace {

constexpr uint32_t kLiveMagic = 0x51424d47; // "GMBQ"
constexpr uint32_t kDeadMagic = 0xdeadb10c;

bool isLive(const GlobalBlock* block) {
    return block && block->magic == kLiveMagic;
}

} // namespace

extern "C" HGLOBAL GlobalAlloc(unsigned flags, size_t bytes) {
    auto* block = static_cast<GlobalBlock*>(std::malloc(sizeof(GlobalBlock)));
    if (!block)
        return nullptr;
    // Zero-size blocks still get a valid data pointer so that locking them works.
    block->data =
        static_cast<unsigned char*>((flags & GMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1)
                                                            : std::malloc(bytes ? bytes : 1));
    if (!block->data) {
        std::free(block);
        return nullptr;
    }
    block->magic = kLiveMagic;
    block->lockCount = 0;
    block->size = bytes;
    return block;
}

extern "C" void* GlobalLock(HGLOBAL block) {
    if (!isLive(block))
        return nullptr;
    ++block->lockCount;
    return block->data;
}

extern "C" int GlobalUnlock(HGLOBAL block) {
    if (!isLive(block) || block->lockCount == 0)
        return 0;
    --block->lockCount;
    return block->lockCount != 0;
}

extern "C" size_t GlobalSize(HGLOBAL block) {
    return isLive(block) ? block->size : 0;
}

extern "C" HGLOBAL GlobalFree(HGLOBAL block) {
    if (!isLive(block))
        return block;
    block->magic = kDeadMagic;
    std::free(block->data);
    std::free(block);
    return nullptr;
}

extern "C" unsigned GlobalLockCount(HGLOBAL block) {
    return isLive(block) ? block->lockCount : 0;
}
