#include "imaging/recognition_image.h"

#include <array>
#include <cmath>
#include <new>

namespace qbsupport {
namespace {

// The image library stores dots per inch as pels per metre with this factor.
constexpr double kPelsPerMetrePerInch = 39.36;

uint8_t luma(uint8_t red, uint8_t green, uint8_t blue) {
    return static_cast<uint8_t>((red * 299u + green * 587u + blue * 114u + 500u) / 1000u);
}

// Grey level of each index the page's bits can hold; indices past the table read as grey ramps
// (1 bit: black, white), as the page is shown.
std::array<uint8_t, 256> indexLevels(const DibPage& page) {
    std::array<uint8_t, 256> levels{};
    unsigned entries = 1u << page.bitCount;
    for (unsigned i = 0; i < entries && i < 256; ++i) {
        if (i < page.colourCount) {
            const qb::RGBQUAD& c = page.colours[i];
            levels[i] = luma(c.rgbRed, c.rgbGreen, c.rgbBlue);
        } else {
            levels[i] = static_cast<uint8_t>(i * 255 / (entries - 1));
        }
    }
    return levels;
}

void greyRow(const DibPage& page, const std::array<uint8_t, 256>& levels, const uint8_t* row,
             uint8_t* out) {
    for (uint32_t x = 0; x < page.width; ++x) {
        switch (page.bitCount) {
        case 1:
            out[x] = levels[(row[x / 8] >> (7 - x % 8)) & 1];
            break;
        case 4:
            out[x] = levels[(row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F];
            break;
        case 8:
            out[x] = levels[row[x]];
            break;
        default:
            out[x] = luma(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
            break;
        }
    }
}

} // namespace

std::optional<GreyPage> GreyPageOf(const DibPage& page) {
    GreyPage grey;
    grey.width = page.width;
    grey.height = page.height;
    if (page.header->biXPelsPerMeter > 0)
        grey.pixelsPerInch =
            static_cast<int32_t>(std::lround(page.header->biXPelsPerMeter / kPelsPerMetrePerInch));
    try {
        grey.pixels.resize(std::size_t{page.width} * page.height);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    std::array<uint8_t, 256> levels = indexLevels(page);
    for (uint32_t y = 0; y < page.height; ++y) {
        const uint8_t* row = page.rows + std::size_t{page.height - 1 - y} * page.stride;
        greyRow(page, levels, row, grey.pixels.data() + std::size_t{y} * page.width);
    }
    return grey;
}

} // namespace qbsupport
