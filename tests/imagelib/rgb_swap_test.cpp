// The red/blue swap against the plain byte loop, in both versions (the byte-shuffle one where
// this build and processor have it), for every row length from nothing to several runs of their
// loops and at every alignment. Every row ends where its buffer ends, and one of source and target
// also starts where its buffer starts, so the sanitizer sees any byte read or written outside
// them; guard bytes before the other one must stay as they were.
#include "processor_features.h"
#include "rgb_swap.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint8_t kGuard = 0xa5;

struct Version {
    const char* name;
    plexi::SwapRedBlueFunction swap;
};

std::vector<Version> versions() {
    std::vector<Version> all{{"portable", plexi::SwapRedBluePortable},
                             {"dispatched", plexi::SwapRedBlue}};
    if (plexi::SwapRedBlueFunction shuffled = plexi::ShuffledSwapRedBlue())
        all.push_back({"shuffled", shuffled});
    return all;
}

TEST(RgbSwap, EveryRowLengthAndAlignmentMatchesTheByteLoop) {
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint8_t>(seed >> 16);
    };
    for (const Version& version : versions()) {
        SCOPED_TRACE(version.name);
        for (size_t pixels = 0; pixels <= 420; ++pixels) {
            size_t bytes = 3 * pixels;
            // Odd lengths put the source at the start of its buffer, even ones the target; the
            // other starts 1 to 15 bytes into its buffer, after guard bytes.
            size_t guard = 1 + pixels % 15;
            size_t sourceGuard = pixels % 2 ? 0 : guard, targetGuard = pixels % 2 ? guard : 0;
            std::unique_ptr<uint8_t[]> source(new uint8_t[sourceGuard + bytes]);
            std::unique_ptr<uint8_t[]> target(new uint8_t[targetGuard + bytes]);
            uint8_t* in = source.get() + sourceGuard;
            uint8_t* out = target.get() + targetGuard;
            for (size_t i = 0; i < bytes; ++i) {
                in[i] = next();
                out[i] = static_cast<uint8_t>(~in[i]); // every byte must be written
            }
            std::fill(target.get(), out, kGuard);
            version.swap(in, out, pixels);
            for (size_t x = 0; x < pixels; ++x)
                for (size_t c = 0; c < 3; ++c)
                    ASSERT_EQ(out[3 * x + c], in[3 * x + 2 - c])
                        << pixels << " pixels: pixel " << x << " byte " << c;
            for (const uint8_t* g = target.get(); g < out; ++g)
                ASSERT_EQ(*g, kGuard)
                    << pixels << " pixels: guard byte " << (out - g) << " written";
        }
    }
}

#if defined(__x86_64__)
// The shuffle version is built for every x86-64 target; a build that lost it would still pass the
// test above on the portable version alone.
TEST(RgbSwap, ShufflesAreUsedWhereTheProcessorHasThem) {
    if (!plexi::ProcessorHasFlag("ssse3"))
        GTEST_SKIP() << "this processor has no SSSE3";
    EXPECT_NE(plexi::ShuffledSwapRedBlue(), nullptr);
}
#endif

// Stand-ins for the kernel's processor list.
TEST(ProcessorFeatures, FindsAFlagOfTheFirstProcessorOnly) {
    const std::string cpu0 = "processor\t: 0\nflags\t\t: fpu sse2 ssse3x ssse3 avx\n\n";
    const std::string cpu1 = "processor\t: 1\nflags\t\t: fpu sse2 sse4_1\n\n";
    struct Case {
        std::string text, flag;
        bool expected;
    } cases[] = {
        {cpu0 + cpu1, "ssse3", true},
        {cpu0 + cpu1, "fpu", true},
        {cpu0 + cpu1, "avx", true},
        {cpu0 + cpu1, "sse4_1", false}, // only the second processor lists it
        {cpu0 + cpu1, "sse", false},    // whole words only
        {"processor\t: 0\nmodel name\t: flags ssse3\n", "ssse3", false},
        {"flags\t\t: ssse3", "ssse3", true}, // no end of line
        {"", "ssse3", false},
    };
    char path[] = "/tmp/cpuinfo-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    for (const Case& c : cases) {
        std::ofstream(path, std::ios::trunc) << c.text;
        EXPECT_EQ(plexi::ProcessorHasFlag(c.flag, path), c.expected) << c.flag << " in\n" << c.text;
    }
    std::remove(path);
    EXPECT_FALSE(plexi::ProcessorHasFlag("sse2", "/nonexistent/cpuinfo"));
}

} // namespace
