#include "page_data_bounds.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace plexi {
namespace {

// The most decoded bytes one stored byte can give, for the codecs whose limit is known; nothing
// for the others, which are not bounded here. Rounded up from each format's best case.
std::optional<uint64_t> bytesPerStoredByte(uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64; // 128 repeated bytes in 2
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
        return 1032; // deflate's own limit
    case COMPRESSION_LZW:
        return 4096; // strings grow by one byte per code at most, 9-12 bits a code
    case COMPRESSION_JPEG:
        return 1024; // a flat 8x8 block in 2 bits, subsampled chroma
    default:
        return std::nullopt;
    }
}

bool isFax(uint16_t compression) {
    return compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTRLEW ||
           compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4;
}

// The stored bytes of every strip or tile, each cut to what lies inside the file.
uint64_t storedBytes(TIFF* tiff) {
    uint64_t fileSize = TIFFGetSizeProc(tiff)(TIFFClientdata(tiff));
    uint64_t total = 0;
    uint32_t chunks = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    for (uint32_t i = 0; i < chunks; ++i) {
        int missing = 0;
        uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, i, &missing);
        uint64_t count = missing ? 0 : TIFFGetStrileByteCountWithErr(tiff, i, &missing);
        if (missing || offset >= fileSize)
            continue;
        total += std::min(count, fileSize - offset);
    }
    return total;
}

} // namespace

bool PageDataCanHoldPage(TIFF* tiff) {
    uint32_t width = 0, height = 0;
    uint16_t compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    uint64_t planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
    uint64_t stored = storedBytes(tiff);
    // Tiled pages decode whole tiles; their rows and bytes are at least the page's.
    uint64_t rows = uint64_t(height) * planes;
    uint64_t decoded = uint64_t(TIFFScanlineSize64(tiff)) * rows;
    bool holds = true;
    if (isFax(compression)) {
        holds = rows <= stored * 8 + 8; // every coded row takes a bit at least
    } else if (std::optional<uint64_t> ratio = bytesPerStoredByte(compression)) {
        constexpr uint64_t kSlack = 4096;
        holds = stored > (UINT64_MAX - kSlack) / *ratio || decoded <= stored * *ratio + kSlack;
    }
    if (holds)
        return true;
    TIFFErrorExtR(tiff, TIFFFileName(tiff),
                  "the page claims %u x %u pixels, but its image data in the file hold only %llu "
                  "bytes: the file is damaged",
                  width, height, static_cast<unsigned long long>(stored));
    return false;
}

} // namespace plexi
