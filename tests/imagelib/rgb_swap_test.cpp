// The red/blue swap against the plain byte loop, for every row length from nothing to several
// runs of its word loop. Each row lives in a buffer of exactly its own size, so the sanitizer
// sees any byte read or written outside it.
#include "rgb_swap.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

TEST(RgbSwap, EveryRowLengthMatchesTheByteLoop) {
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint8_t>(seed >> 16);
    };
    for (size_t pixels = 0; pixels <= 420; ++pixels) {
        size_t bytes = 3 * pixels;
        std::unique_ptr<uint8_t[]> source(new uint8_t[bytes]);
        std::unique_ptr<uint8_t[]> target(new uint8_t[bytes]);
        for (size_t i = 0; i < bytes; ++i) {
            source[i] = next();
            target[i] = static_cast<uint8_t>(~source[i]); // every byte must be written
        }
        plexi::SwapRedBlue(source.get(), target.get(), pixels);
        for (size_t x = 0; x < pixels; ++x)
            for (size_t c = 0; c < 3; ++c)
                ASSERT_EQ(target[3 * x + c], source[3 * x + 2 - c])
                    << pixels << " pixels: pixel " << x << " byte " << c;
    }
}

} // namespace
