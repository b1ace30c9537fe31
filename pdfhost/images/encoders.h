// Encoders that turn image rows into the stored data of one filter.
#pragma once

#include "images/pixel_rows.h"

#include <cstdint>
#include <string>

namespace qbhost::images {

// CCITT Group 4 (K < 0) of 1-bit rows, through libtiff's fax encoder run in memory.
// blackIs1 false: 0 bits are black, as DeviceGray has them.
std::string EncodeCcittG4(PixelRows& rows, std::uint32_t width, bool blackIs1);

// zlib stream of the rows as they are.
std::string EncodeFlate(PixelRows& rows);

struct DctSettings {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int components = 3; // 1 (grey) or 3 (RGB)
    // Scale of the standard quantisation tables in percent (QFactor 1.0 = 100).
    int tableScale = 100;
    // Sampling factors per component, 1..4.
    int hSamples[3] = {2, 1, 1};
    int vSamples[3] = {2, 1, 1};
};

// Baseline JPEG of 8-bit rows, through libjpeg.
std::string EncodeDct(PixelRows& rows, const DctSettings& settings);

} // namespace qbhost::images
