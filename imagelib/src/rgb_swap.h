// Turns rows of 8-bit R,G,B pixels into the DIB's B,G,R order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plexi {

// Writes `pixels` pixels of `source` to `target` with red and blue swapped. Reads and writes
// only those 3 * pixels bytes; source and target never overlap. Uses byte shuffles where the
// processor has them, else the portable version.
void SwapRedBlue(const uint8_t* source, uint8_t* target, size_t pixels);

// The two versions behind SwapRedBlue, with its contract, so that tests can run both.
using SwapRedBlueFunction = void (*)(const uint8_t* source, uint8_t* target, size_t pixels);
void SwapRedBluePortable(const uint8_t* source, uint8_t* target, size_t pixels);
// Null when this build or this processor has no byte shuffles.
SwapRedBlueFunction ShuffledSwapRedBlue();

} // namespace plexi
