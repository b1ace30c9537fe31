// The small questions a caller asks about a TIFF file before importing it.
#include "export_guard.h"
#include "page_directory.h"
#include "plexi.h"
#include "tiff_open.h"

namespace plexi {
namespace {

// Maps the photometric tag to a small colour-space code: both grey variants give 1, RGB 2, palette
// 3, separated 4, CIELAB 5, and any other value 255.
int32_t colourSpaceCode(uint16_t photometric) {
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        return 1;
    case PHOTOMETRIC_RGB:
        return 2;
    case PHOTOMETRIC_PALETTE:
        return 3;
    case PHOTOMETRIC_SEPARATED:
        return 4;
    case PHOTOMETRIC_CIELAB:
        return 5;
    default:
        return 255;
    }
}

} // namespace
} // namespace plexi

using namespace plexi;

extern "C" int32_t Plexi_PageCount(const char* tiffPath) {
    return TrapExport<int32_t>(0, [&]() -> int32_t { return CountKeptPages(tiffPath); });
}

extern "C" void Plexi_CloseKeptFile(void) {
    TrapExport<int>(0, [] {
        ForgetKeptFile();
        // The 0 only gives the lambda a result of the type TrapExport is instantiated with; the
        // export itself returns nothing.
        return 0;
    });
}

extern "C" int32_t Plexi_IsLZW(const char* tiffPath) {
    return TrapExport<int32_t>(0, [&]() -> int32_t {
        TiffHandle tiff = OpenTiff(tiffPath, "r");
        if (!tiff)
            return 0;
        // Walks every directory, so the answer is 1 when any page, not just the first, uses LZW or
        // code 32908.
        do {
            // Initialised so the comparison below reads a defined value even if the defaulted
            // lookup leaves it untouched.
            uint16_t compression = COMPRESSION_NONE;
            TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_COMPRESSION, &compression);
            if (compression == COMPRESSION_LZW || compression == 32908)
                return 1;
        } while (TIFFReadDirectory(tiff.get()));
        return 0;
    });
}

extern "C" int32_t Plexi_GetCSInfo(const char* tiffPath, int32_t page) {
    return TrapExport<int32_t>(0, [&]() -> int32_t {
        KeptPage kept = OpenKeptPage(tiffPath, page, TiffMessages::Shown);
        if (!kept)
            return 0;
        uint16_t photometric = 0;
        // The value stays 0 when the tag is absent; 0 is PHOTOMETRIC_MINISWHITE, so such a page
        // reports code 1.
        TIFFGetField(kept.tiff(), TIFFTAG_PHOTOMETRIC, &photometric);
        return colourSpaceCode(photometric);
    });
}

extern "C" int32_t Plexi_GetBPS(const char* tiffPath, int32_t page) {
    return TrapExport<int32_t>(-1, [&]() -> int32_t {
        KeptPage kept = OpenKeptPage(tiffPath, page, TiffMessages::Shown);
        // -1 marks a page that could not be opened.
        if (!kept)
            return -1;
        uint16_t bitsPerSample = 0;
        TIFFGetField(kept.tiff(), TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
        return bitsPerSample;
    });
}
