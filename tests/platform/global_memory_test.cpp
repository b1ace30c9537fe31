/*
 * Checks the movable-memory handle emulation: zero-filled allocation with GHND, reported sizes,
 * nested lock counts read back through GlobalLockCount, freeing while locked, refusal of null
 * handles and zero-byte blocks, plus the owning GlobalHandle and the GlobalLockGuard.
 */
#include "platform/global_memory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(GlobalMemory, ZeroInitBlockIsZeroedAndSized) {
    HGLOBAL block = GlobalAlloc(GHND, 4096);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 4096u);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    for (size_t i = 0; i < 4096; ++i)
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
    GlobalUnlock(block);
    // GlobalFree returns null on success, so null here means the block was released.
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(GlobalMemory, LockCountsNest) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
    void* first = GlobalLock(block);
    void* second = GlobalLock(block);
    EXPECT_EQ(first, second);
    EXPECT_EQ(GlobalLockCount(block), 2u);
    // GlobalUnlock stays nonzero while a lock remains, returns zero once the count reaches zero,
    // and the count never drops below zero.
    EXPECT_NE(GlobalUnlock(block), 0) << "still locked once";
    EXPECT_EQ(GlobalUnlock(block), 0) << "now unlocked";
    EXPECT_EQ(GlobalUnlock(block), 0) << "unlocking an unlocked block stays at zero";
    EXPECT_EQ(GlobalLockCount(block), 0u);
    GlobalFree(block);
}

TEST(GlobalMemory, FreeingALockedBlockSucceeds) {
    HGLOBAL block = GlobalAlloc(GHND, 8);
    std::memset(GlobalLock(block), 0xab, 8);
    // Freeing does not require unlocking first.
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(GlobalMemory, NullHandleIsRefusedEverywhere) {
    EXPECT_EQ(GlobalLock(nullptr), nullptr);
    EXPECT_EQ(GlobalUnlock(nullptr), 0);
    EXPECT_EQ(GlobalSize(nullptr), 0u);
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

TEST(GlobalMemory, ZeroSizedBlockCanBeLocked) {
    HGLOBAL block = GlobalAlloc(GHND, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 0u);
    // Locking a zero-byte block still hands out a non-null pointer.
    EXPECT_NE(GlobalLock(block), nullptr);
    GlobalFree(block);
}

TEST(GlobalMemory, OwnerFreesUnlessReleased) {
    HGLOBAL kept;
    {
        qb::GlobalHandle owner(GlobalAlloc(GHND, 32));
        qb::GlobalLockGuard lock(owner.get());
        ASSERT_NE(lock.bytes(), nullptr);
        EXPECT_EQ(GlobalLockCount(owner.get()), 1u);
        // release keeps the owner from freeing the block; the guard, declared later and so
        // destroyed first, still unlocks it.
        kept = owner.release();
    }
    EXPECT_EQ(GlobalLockCount(kept), 0u) << "the guard unlocked on scope exit";
    EXPECT_EQ(GlobalSize(kept), 32u);
    EXPECT_EQ(GlobalFree(kept), nullptr);
}

} // namespace
