// Turns rows of 8-bit R,G,B pixels into the DIB's B,G,R order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plexi {

// Writes `pixels` pixels of `source` to `target` with red and blue swapped. Reads and writes
// only those 3 * pixels bytes; source and target never overlap.
void SwapRedBlue(const uint8_t* source, uint8_t* target, size_t pixels);

} // namespace plexi
