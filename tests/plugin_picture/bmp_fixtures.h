// BMP files written byte by byte for the picture tests, in every header and depth variant.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qbtest {

struct BmpSpec {
    uint32_t headerSize = 40; // 12 (core), 40, 52, 56, 64, 108, 124
    int32_t width = 4;
    int32_t height = 3; // negative: rows top first
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t masks[3] = {0, 0, 0}; // red, green, blue with compression 3
    std::vector<uint32_t> palette; // 0xRRGGBB entries
    int32_t pelsPerMetre = 0;
    // The stored value of pixel (x, y from the top): a palette index, a 16- or 32-bit word, or
    // 0xRRGGBB for 24 bits.
    std::function<uint32_t(int, int)> pixel = [](int x, int y) {
        return static_cast<uint32_t>((x * 40) << 16 | (y * 60) << 8 | 0x80);
    };
};

std::string MakeBmp(const BmpSpec& picture);
void WriteBmp(const std::string& path, const BmpSpec& picture);

} // namespace qbtest
