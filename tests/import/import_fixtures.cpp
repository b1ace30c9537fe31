/*
 * Builds synthetic TIFF pages in memory, writes them with libtiff, predicts the pixels a faithful
 * import shows, and reads mutool renderings back. The page makers pack samples exactly as
 * WriteTiff hands rows to libtiff, so ExpectedPixels decodes that same buffer. A test writes
 * pages, imports them, then compares Render's output with ExpectedPixels through
 * LargestDifference.
 */
#include "import_fixtures.h"

#include "testkit/testkit.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace importtest {
namespace {

// Same marks on every run: a hash over 5 by 7 pixel cells, plus a diagonal wherever x + y is a
// multiple of 97.
bool marked(uint32_t x, uint32_t y) {
    uint32_t h = ((x / 5) * 73856093u) ^ ((y / 7) * 19349663u);
    return h % 9 < 2 || (x + y) % 97 == 0;
}

} // namespace

Page BilevelPage(uint32_t width, uint32_t height, float dpi, bool whiteIsZero) {
    // Photometric follows whiteIsZero, so the unmarked fill below is white either way: 0x00 under
    // white-is-zero, 0xFF under black-is-zero.
    Page p{width, height, 1, 1, static_cast<uint16_t>(whiteIsZero ? 0 : 1), 4, dpi, {}};
    std::size_t rowBytes = (width + 7) / 8;
    p.samples.assign(rowBytes * height, whiteIsZero ? 0x00 : 0xFF);
    // Flipping a bit inks a marked pixel in both modes; pixel x is bit 7 - x % 8 of byte x / 8, so
    // x = 10 uses mask 0x20 of byte 1.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (marked(x, y))
                p.samples[y * rowBytes + x / 8] ^= static_cast<uint8_t>(0x80 >> (x % 8));
    return p;
}

Page TextPage(uint32_t width, uint32_t height, float dpi) {
    Page p{width, height, 1, 1, 1, 4, dpi, {}};
    std::size_t rowBytes = (width + 7) / 8;
    p.samples.assign(rowBytes * height, 0xFF);
    // A tenth of each side stays blank: at 850 wide, ink falls only in columns 85 to 764.
    for (uint32_t y = height / 10; y < height - height / 10; ++y)
        for (uint32_t x = width / 10; x < width - width / 10; ++x) {
            // Lines are 22 rows in every 60 and words 15 columns in every 26; a block whose column
            // and line numbers give a multiple of 11 is left out as a gap.
            bool ink = y % 60 < 22 && x % 26 < 15 && (x / 26 * 7 + y / 60 * 3) % 11 != 0;
            if (ink)
                p.samples[y * rowBytes + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
        }
    return p;
}

Page GreyPage(uint32_t width, uint32_t height, float dpi) {
    // Each grey value is (3x + 5y) mod 256, e.g. x = 10, y = 20 gives 130.
    Page p{width, height, 8, 1, 1, 5, dpi, {}};
    p.samples.resize(static_cast<std::size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            p.samples[y * width + x] = static_cast<uint8_t>((x * 3 + y * 5) & 0xFF);
    return p;
}

Page ColourPage(uint32_t width, uint32_t height, float dpi) {
    // Block colour is (x/16 + y/16) mod 4: x = 40, y = 20 gives 2 + 1 = 3, white.
    static const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    Page p{width, height, 8, 3, 2, 5, dpi, {}};
    p.samples.resize(static_cast<std::size_t>(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int k = 0; k < 3; ++k)
                p.samples[(static_cast<std::size_t>(y) * width + x) * 3 + k] =
                    colours[((x / 16) + (y / 16)) % 4][k];
    return p;
}

bool WriteTiff(const std::string& path, const std::vector<Page>& pages) {
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(path.c_str(), "w"), TIFFClose);
    if (!tif)
        return false;
    for (const Page& p : pages) {
        TIFF* t = tif.get();
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, p.bitsPerSample);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, p.samplesPerPixel);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, p.photometric);
        TIFFSetField(t, TIFFTAG_COMPRESSION, p.compression);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, p.rowsPerStrip ? p.rowsPerStrip : p.height);
        if (p.dpi > 0) {
            TIFFSetField(t, TIFFTAG_XRESOLUTION, p.dpi);
            TIFFSetField(t, TIFFTAG_YRESOLUTION, p.dpi);
            TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        }
        // Packed bytes per row, e.g. 38 for 300 1-bit pixels and 300 for 100 RGB pixels; the page
        // makers pack samples with the same figure.
        std::size_t rowBytes =
            (static_cast<std::size_t>(p.width) * p.bitsPerSample * p.samplesPerPixel + 7) / 8;
        std::vector<uint8_t> row(rowBytes);
        for (uint32_t y = 0; y < p.height; ++y) {
            std::copy_n(p.samples.data() + y * rowBytes, rowBytes, row.data());
            // The first failing scanline or directory write returns false at once, so later pages
            // are not written.
            if (TIFFWriteScanline(t, row.data(), y, 0) < 0)
                return false;
        }
        if (!TIFFWriteDirectory(t))
            return false;
    }
    return true;
}

// With channels 1 only the first of R, G, B is kept, so a colour page reduces to its red channel.
std::vector<uint8_t> ExpectedPixels(const Page& page, int channels) {
    std::vector<uint8_t> out;
    out.reserve(static_cast<std::size_t>(page.width) * page.height * channels);
    std::size_t rowBytes =
        (static_cast<std::size_t>(page.width) * page.bitsPerSample * page.samplesPerPixel + 7) / 8;
    for (uint32_t y = 0; y < page.height; ++y)
        for (uint32_t x = 0; x < page.width; ++x) {
            uint8_t rgb[3];
            const uint8_t* row = page.samples.data() + y * rowBytes;
            if (page.bitsPerSample == 1) {
                bool one = (row[x / 8] >> (7 - x % 8)) & 1;
                // A set bit is black under white-is-zero and white otherwise: a set bit with
                // photometric 0 gives 0, with photometric 1 gives 255.
                uint8_t v = (one != (page.photometric == 0)) ? 255 : 0;
                rgb[0] = rgb[1] = rgb[2] = v;
            } else if (page.samplesPerPixel == 1) {
                rgb[0] = rgb[1] = rgb[2] = row[x];
            } else {
                std::copy_n(row + x * 3, 3, rgb);
            }
            if (channels == 1)
                out.push_back(rgb[0]);
            else
                out.insert(out.end(), rgb, rgb + 3);
        }
    return out;
}

Raster Render(const std::string& pdf, int page, float dpi, int channels,
              const std::string& scratch) {
    std::string out = scratch + (channels == 1 ? "/render.pgm" : "/render.ppm");
    qbkit::ProcessResult r =
        qbkit::RunProcess({"mutool", "draw", "-q", "-r", std::to_string(dpi), "-c",
                           channels == 1 ? "gray" : "rgb", "-o", out, pdf, std::to_string(page)});
    if (r.status != 0)
        return {};
    std::ifstream in(out, std::ios::binary);
    std::string magic;
    unsigned maxval = 0;
    Raster raster;
    in >> magic >> raster.width >> raster.height >> maxval;
    // Eats the single whitespace byte that ends the header, so the pixel read starts on the first
    // sample.
    in.get();
    // A mutool failure, another maxval, the wrong magic or a short pixel read all yield an empty
    // Raster rather than a partial one.
    if (!in || maxval != 255 || magic != (channels == 1 ? "P5" : "P6"))
        return {};
    raster.channels = channels;
    raster.pixels.resize(static_cast<std::size_t>(raster.width) * raster.height * channels);
    in.read(reinterpret_cast<char*>(raster.pixels.data()),
            static_cast<std::streamsize>(raster.pixels.size()));
    return in ? raster : Raster{};
}

int LargestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Two empty inputs give 0.
    if (a.size() != b.size())
        return -1;
    int largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::abs(int{a[i]} - int{b[i]}));
    return largest;
}

} // namespace importtest
