// Test fixtures for the image library: TIFF and JPEG files written with libtiff and libjpeg into
// a scratch folder, and a locked view of a DIB handle.
#pragma once

#include "plexi.h"

#include "platform/dib.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct jpeg_compress_struct;

namespace fixtures {

// One page as libtiff should store it. `samples` are decoded rows, top row first, each row
// packed as libtiff packs a scan line (or plane after plane when planar is separate).
struct TiffPage {
    uint32_t width = 1;
    uint32_t height = 1;
    uint16_t bitsPerSample = 8;
    uint16_t samplesPerPixel = 1;
    uint16_t photometric = 1;
    uint16_t compression = 1;
    uint16_t planar = 1;
    uint32_t rowsPerStrip = 0; // 0: all rows in one strip
    uint32_t tileSize = 0;     // nonzero: square tiles of this size instead of strips
    std::optional<float> resolution;
    std::vector<uint16_t> red, green, blue; // colour map for palette pages
    std::vector<uint8_t> samples;
};

// A page of the given size, photometric, depth and samples; the rest as TiffPage has it.
TiffPage Page(uint32_t width, uint32_t height, uint16_t photometric, uint16_t bitsPerSample = 8,
              uint16_t samplesPerPixel = 1);
// Gives a palette page a colour map of 2^bitsPerSample black entries.
void BlackColourMap(TiffPage& page);

// A fresh scratch folder per test process; file names are relative to it.
std::string ScratchPath(const std::string& name);
// A file's bytes (empty when it cannot be read), and bytes written over a file.
std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// `mode` as for TIFFOpen: "w8" writes BigTIFF, "wb" big-endian.
bool WriteTiff(const std::string& path, const std::vector<TiffPage>& pages, const char* mode = "w");

// Writes `samples` (rows of width x components, top row first; 1 grey, 3 R,G,B, 4 CMYK) as a
// JPEG. `adjust` changes the encoder's settings after libjpeg's defaults.
bool EncodeJpeg(const std::string& path, uint32_t width, uint32_t height, int components,
                const std::vector<uint8_t>& samples,
                const std::function<void(jpeg_compress_struct&)>& adjust);

// A JPEG of `components` (1 grey, 3 RGB given as R,G,B, 4 CMYK) at quality 95. CMYK files carry
// the Adobe marker when `adobeCmyk` (samples then inverted, as Adobe stores them), and are
// stored as YCCK when `ycck` as well.
bool WriteJpeg(const std::string& path, uint32_t width, uint32_t height, int components,
               const std::vector<uint8_t>& samples, bool adobeCmyk = false, bool ycck = false);

// Runs `command` through the shell: its exit status (-1 when it did not exit) and its standard
// output.
struct CommandRun {
    int status = -1;
    std::string out;
};
CommandRun RunCommand(const std::string& command);

// Solid-colour test images: width x height of one R,G,B value.
std::vector<uint8_t> SolidRgb(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b);

// A locked DIB handle with pixel access (x from the left, y from the top).
class LockedDib {
public:
    explicit LockedDib(HGLOBAL dib);
    ~LockedDib();
    LockedDib(const LockedDib&) = delete;
    LockedDib& operator=(const LockedDib&) = delete;

    const qb::BITMAPINFOHEADER& header() const { return *header_; }
    qb::RGBQUAD colour(unsigned index) const;
    const uint8_t* row(uint32_t y) const;
    // B,G,R of a pixel through the colour table for up to 8 bits.
    qb::RGBQUAD pixel(uint32_t x, uint32_t y) const;
    unsigned index(uint32_t x, uint32_t y) const;

private:
    HGLOBAL dib_;
    const uint8_t* data_;
    const qb::BITMAPINFOHEADER* header_;
};

} // namespace fixtures
