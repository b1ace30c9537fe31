// Scanned-looking TIFF pages written with libtiff, and the pixels a correct import shows for
// them, rendered back with mutool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace importtest {

// One TIFF page. `samples` are the rows top first as libtiff packs them: 1-bit rows with
// the first pixel in the high bit, 8-bit grey, or R,G,B triples.
struct Page {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 1;
    uint16_t samplesPerPixel = 1;
    uint16_t photometric = 1; // 0 white is zero, 1 black is zero, 2 RGB
    uint16_t compression = 1; // 1 none, 4 Group 4, 5 LZW, 7 JPEG
    float dpi = 0;            // 0: no resolution tags
    std::vector<uint8_t> samples;
    uint32_t rowsPerStrip = 0; // 0: the whole page in one strip
};

// Black text-like marks on white: 1 bits are black when whiteIsZero.
Page BilevelPage(uint32_t width, uint32_t height, float dpi, bool whiteIsZero);
// Lines of word-like black blocks on white, as a typed page scans; compresses like one.
Page TextPage(uint32_t width, uint32_t height, float dpi);
Page GreyPage(uint32_t width, uint32_t height, float dpi);
// Bands of red, green, blue and white in 16-pixel blocks.
Page ColourPage(uint32_t width, uint32_t height, float dpi);

bool WriteTiff(const std::string& path, const std::vector<Page>& pages);

// The page as a viewer should show it: grey levels (1 channel) or R,G,B (3 channels).
std::vector<uint8_t> ExpectedPixels(const Page& page, int channels);

struct Raster {
    uint32_t width = 0, height = 0;
    int channels = 0;
    std::vector<uint8_t> pixels;
};
// Page `page` (1-based) of pdf rendered by mutool at dpi, grey or RGB; empty on failure.
Raster Render(const std::string& pdf, int page, float dpi, int channels,
              const std::string& scratch);

// The largest difference of a channel value between two rasters of the same size, or -1
// when their sizes differ.
int LargestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

} // namespace importtest
