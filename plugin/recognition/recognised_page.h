// What text recognition takes and gives: a page as 8-bit grey samples, and the words found on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qbsupport {

// Rows top first, one byte per pixel, 0 black, 255 white; width × height bytes.
struct GreyPage {
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t pixelsPerInch = 0; // 0: unknown
    std::vector<uint8_t> pixels;
};

// A word in pixels of its page, top-left origin: [left, right) × [top, bottom).
struct RecognisedWord {
    std::string text; // UTF-8
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t line = 0;     // words of one text line share the number, counted from 0 down the page
    int32_t baseline = 0; // the line's baseline under the word's middle (a y like top and bottom)
};

using RecognisedWords = std::vector<RecognisedWord>;

} // namespace qbsupport
