// Helpers for image tests: sample patterns, a scratch folder, PDFs that show one image at
// 72 dpi, and renderings of them read back as grey or RGB pixels.
#pragma once

#include "images/image_xobject.h"
#include "scratch_files.h"

#include <qpdf/QPDF.hh>

#include <cstdint>
#include <string>
#include <vector>

namespace qbtest {

using ScratchDir = qbtestsupport::TempDir;

// A reader over bytes that hands them out in pieces of at most chunk bytes.
qbhost::images::ReadBytes ReaderOver(const std::string& bytes, std::size_t chunk = 1000);

// Packed 1-bit rows (1 = white) with clusters of black, like scanned text.
std::string BilevelPattern(std::uint32_t width, std::uint32_t height);
// 8-bit rows of a diagonal ramp.
std::string GreyRamp(std::uint32_t width, std::uint32_t height);
// 8-bit RGB rows: red, green, blue and white bands of whole 16-pixel blocks.
std::string ColourBands(std::uint32_t width, std::uint32_t height);

// A one-page PDF whose page is width × height points, filled by image.
void WriteImagePage(QPDF& qpdf, QPDFObjectHandle image, std::uint32_t width, std::uint32_t height,
                    const std::string& path);

struct Raster {
    std::uint32_t width = 0, height = 0, channels = 0;
    std::vector<std::uint8_t> pixels;
};
// Renders page 1 at 72 dpi with mutool; grey or RGB. An empty raster when it fails.
Raster RenderWithMutool(const std::string& pdf, bool rgb, const ScratchDir& dir);

int RunTool(const std::string& commandLine);

} // namespace qbtest
