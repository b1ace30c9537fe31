// Checks shared by the copier, combination and EPSON Scan tests: reading back the TIFF files the
// library writes, asking libtiff's own tools about them, and JPEG files with chosen JFIF fields.
#pragma once

#include "fixtures.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <tiffio.h>
#include <vector>
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace copier_checks {

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using Tiff = std::unique_ptr<TIFF, TiffCloser>;

inline Tiff OpenPage(const std::string& path, uint32_t page = 0) {
    Tiff tiff(TIFFOpen(path.c_str(), "r"));
    if (tiff && !TIFFSetDirectory(tiff.get(), page))
        tiff.reset();
    return tiff;
}

inline bool Exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

inline uint32_t Tag32(TIFF* tiff, ttag_t tag) {
    uint32_t value = 0;
    return TIFFGetField(tiff, tag, &value) ? value : 0xDEADBEEF;
}

inline uint16_t Tag16(TIFF* tiff, ttag_t tag) {
    uint16_t value = 0;
    return TIFFGetField(tiff, tag, &value) ? value : 0xBEEF;
}

inline std::string TagText(TIFF* tiff, ttag_t tag) {
    const char* text = nullptr;
    return TIFFGetField(tiff, tag, &text) && text ? text : "<absent>";
}

// Decoded rows of a contiguous page, top row first, whether it is stored in strips or tiles.
inline std::vector<uint8_t> DecodedRows(TIFF* tiff) {
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    size_t rowBytes = static_cast<size_t>(TIFFScanlineSize(tiff));
    std::vector<uint8_t> rows(rowBytes * height);
    if (!TIFFIsTiled(tiff)) {
        for (uint32_t y = 0; y < height; ++y)
            if (TIFFReadScanline(tiff, &rows[y * rowBytes], y, 0) < 0)
                return {};
        return rows;
    }
    uint32_t tw = 0, tl = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tl);
    size_t tileRow = static_cast<size_t>(TIFFTileRowSize(tiff));
    std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tiff)));
    for (uint32_t ty = 0; ty < height; ty += tl)
        for (uint32_t tx = 0; tx < width; tx += tw) {
            if (TIFFReadTile(tiff, tile.data(), tx, ty, 0, 0) < 0)
                return {};
            size_t xBytes = tileRow * tx / tw;
            size_t n = std::min(tileRow, rowBytes - xBytes);
            for (uint32_t y = 0; y < tl && ty + y < height; ++y)
                std::memcpy(&rows[(ty + y) * rowBytes + xBytes], &tile[y * tileRow], n);
        }
    return rows;
}

// Runs a shell command; its exit status and everything it wrote to stderr.
struct ToolResult {
    int status = -1;
    std::string errors;
};

inline ToolResult RunTool(const std::string& command) {
    fixtures::CommandRun run = fixtures::RunCommand(command + " 2>&1 >/dev/null");
    return ToolResult{run.status, run.out};
}

// libtiff's own tools read every page and its data without a word of complaint. tiffinfo cannot
// show the data of tiled subsampled YCbCr pages (whoever wrote them): `tiffinfoData` false
// leaves those to tiffcp.
inline std::string PeerComplaints(const std::string& path, bool tiffinfoData = true) {
    ToolResult info =
        RunTool(std::string("tiffinfo ") + (tiffinfoData ? "-D '" : "'") + path + "'");
    ToolResult copy = RunTool("tiffcp '" + path + "' '" + path + ".peer.tif'");
    std::remove((path + ".peer.tif").c_str());
    std::string complaints;
    if (info.status != 0 || !info.errors.empty())
        complaints += "tiffinfo: " + std::to_string(info.status) + " " + info.errors;
    if (copy.status != 0 || !copy.errors.empty())
        complaints += "tiffcp: " + std::to_string(copy.status) + " " + copy.errors;
    return complaints;
}

struct JpegSpec {
    uint32_t width = 16;
    uint32_t height = 16;
    int components = 3;
    bool jfif = true;
    uint8_t densityUnit = 0;
    uint16_t xDensity = 1;
    uint16_t yDensity = 1;
};

// A JPEG with a gradient, and with the JFIF marker and densities given.
inline bool WriteJpegFile(const std::string& path, const JpegSpec& layout) {
    size_t rowBytes = size_t(layout.width) * layout.components;
    std::vector<uint8_t> samples(rowBytes * layout.height);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint8_t>(i % rowBytes * 7 + i / rowBytes * 3);
    return fixtures::EncodeJpeg(path, layout.width, layout.height, layout.components, samples,
                                [&](jpeg_compress_struct& e) {
                                    e.write_JFIF_header = layout.jfif ? TRUE : FALSE;
                                    e.density_unit = layout.densityUnit;
                                    e.X_density = layout.xDensity;
                                    e.Y_density = layout.yDensity;
                                });
}

// Bytes that differ from row to row and column to column.
inline std::vector<uint8_t> Pattern(size_t bytes, unsigned seed = 1) {
    std::vector<uint8_t> data(bytes);
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& b : data) {
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>(state >> 16);
    }
    return data;
}

// The tags of an 8-bit grey page whose strips the test then writes raw.
inline void SetRawGreyPage(TIFF* tiff, uint32_t width, uint32_t height, uint16_t compression,
                           uint32_t rowsPerStrip) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
}

// A 64x64 PackBits page in four strips of literal runs, the last cut to `lastStripBytes`.
inline std::string TruncatedPackBitsFile(const std::string& name, tmsize_t lastStripBytes) {
    std::string path = fixtures::ScratchPath(name);
    Tiff tiff(TIFFOpen(path.c_str(), "w"));
    SetRawGreyPage(tiff.get(), 64, 64, COMPRESSION_PACKBITS, 16);
    std::vector<uint8_t> strip;
    for (int row = 0; row < 16; ++row) {
        strip.push_back(63);
        std::vector<uint8_t> bytes = Pattern(64, row);
        strip.insert(strip.end(), bytes.begin(), bytes.end());
    }
    for (uint32_t s = 0; s < 4; ++s)
        TIFFWriteRawStrip(tiff.get(), s, strip.data(),
                          s == 3 ? lastStripBytes : static_cast<tmsize_t>(strip.size()));
    return path;
}

} // namespace copier_checks
