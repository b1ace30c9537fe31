// The red/blue swap with byte shuffles. Built with SSSE3 enabled for this file alone (see
// CMakeLists.txt); SwapRedBlue calls it only on processors that have it.
#if defined(__SSSE3__)

#include "rgb_swap.h"

#include <tmmintrin.h>

namespace plexi {

// Each step turns the four whole pixels of a 16-byte load and stores all 16 bytes; the last
// four are rewritten by the next step. Steps stop where a load or a store would pass the row's
// end, and the portable version does the last few pixels.
void SwapRedBlueSsse3(const uint8_t* source, uint8_t* target, size_t pixels) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15);
    const size_t bytes = 3 * pixels;
    size_t i = 0;
    for (; i + 16 <= bytes; i += 12) {
        __m128i pixelsIn = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), _mm_shuffle_epi8(pixelsIn, order));
    }
    SwapRedBluePortable(source + i, target + i, (bytes - i) / 3);
}

} // namespace plexi

#endif
