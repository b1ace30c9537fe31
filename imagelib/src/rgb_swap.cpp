#include "rgb_swap.h"

#include "processor_features.h"

#include <algorithm>
#include <cstring>

namespace plexi {

#if defined(PLEXI_SSSE3_SWAP)
void SwapRedBlueSsse3(const uint8_t* source, uint8_t* target, size_t pixels); // rgb_swap_ssse3.cpp
#endif

namespace {

bool littleEndian() {
    const uint16_t probe = 1;
    uint8_t first;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

// In every pixel the bytes two apart trade places: each output byte is the input byte two ahead
// (first byte of a pixel), the same byte (middle) or the byte two behind (last). So each output
// word is three overlapping input words under masks that repeat every three words; tables of
// those masks for a run of words let the compiler do the runs with vector registers.
constexpr size_t kRunWords = 48; // a multiple of three words: every run starts at a pixel

struct SwapMasks {
    alignas(16) uint64_t first[kRunWords], middle[kRunWords], last[kRunWords];
};

constexpr SwapMasks makeSwapMasks() {
    constexpr uint64_t a = 0x00ff0000ff0000ffu, b = 0xff0000ff0000ff00u, c = 0x0000ff0000ff0000u;
    constexpr uint64_t first[3] = {a, b, c}, middle[3] = {b, c, a}, last[3] = {c, a, b};
    SwapMasks masks{};
    for (size_t i = 0; i < kRunWords; ++i) {
        masks.first[i] = first[i % 3];
        masks.middle[i] = middle[i % 3];
        masks.last[i] = last[i % 3];
    }
    return masks;
}

constexpr SwapMasks kSwapMasks = makeSwapMasks();

// `words` (a multiple of three) from a pixel start; source[-2] and the two bytes after the last
// word are read too.
void swapRedBlueWords(const uint8_t* source, uint8_t* target, size_t words) {
    while (words > 0) {
        size_t run = std::min(words, kRunWords);
        for (size_t i = 0; i < run; ++i) {
            uint64_t here, ahead, behind;
            std::memcpy(&here, source + 8 * i, 8);
            std::memcpy(&ahead, source + 8 * i + 2, 8);
            std::memcpy(&behind, source + 8 * i - 2, 8);
            uint64_t out = (here & kSwapMasks.middle[i]) | (ahead & kSwapMasks.first[i]) |
                           (behind & kSwapMasks.last[i]);
            std::memcpy(target + 8 * i, &out, 8);
        }
        source += 8 * run;
        target += 8 * run;
        words -= run;
    }
}

} // namespace

void SwapRedBluePortable(const uint8_t* source, uint8_t* target, size_t pixels) {
    size_t done = 0;
    // The word masks assume the first byte is the lowest. The words start at the second pixel so
    // that the byte before them is the row's own, and stop two bytes before the row's end.
    if (littleEndian() && pixels > 8) {
        size_t groups = (3 * pixels - 5) / 24; // three words, eight pixels each
        swapRedBlueWords(source + 3, target + 3, 3 * groups);
        target[0] = source[2];
        target[1] = source[1];
        target[2] = source[0];
        done = 1 + 8 * groups;
    }
    for (size_t i = done; i < pixels; ++i) {
        target[3 * i] = source[3 * i + 2];
        target[3 * i + 1] = source[3 * i + 1];
        target[3 * i + 2] = source[3 * i];
    }
}

SwapRedBlueFunction ShuffledSwapRedBlue() {
#if defined(PLEXI_SSSE3_SWAP)
    static const bool available = ProcessorHasFlag("ssse3");
    return available ? SwapRedBlueSsse3 : nullptr;
#else
    return nullptr;
#endif
}

void SwapRedBlue(const uint8_t* source, uint8_t* target, size_t pixels) {
    // The shuffles keep up with a plain copy of the rows; the portable words take a quarter
    // longer on a page that does not fit in the cache.
    static const SwapRedBlueFunction swap = [] {
        SwapRedBlueFunction shuffled = ShuffledSwapRedBlue();
        return shuffled ? shuffled : SwapRedBluePortable;
    }();
    swap(source, target, pixels);
}

} // namespace plexi
