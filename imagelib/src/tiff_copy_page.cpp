// One page of the copier: the structural tags, the codec settings, the descriptive tags, then the
// image data by the strategy that fits the two layouts.
#include "page_data_bounds.h"
#include "tiff_copier.h"
#include "tiff_copy_strategy.h"
#include "tiff_copy_tags.h"

#include <cstdio>

namespace plexi {

// takeFromInput fills a marker with the first input value it sees, so without a reset a later page
// would inherit an earlier page's compression, tiling or strips.
CopySettings copySettings;
// ResetCopySettings leaves this alone, so every later page and file keeps the layout of the first
// page whatever its own input is.
OutputTiling outputTiled = OutputTiling::Undecided;

void ResetCopySettings() {
    copySettings = CopySettings();
}

namespace {

constexpr int kJpegQuality = 75;

// Leaves the output untouched when the input lacks the tag; the value read stays in `value` for
// the caller, as the page geometry does.
template <typename T> bool copyField(TIFF* in, TIFF* out, ttag_t tag, T* value) {
    if (!TIFFGetField(in, tag, value))
        return false;
    TIFFSetField(out, tag, *value);
    return true;
}

// Replaces a from-input setting with the input's value when the input has the tag.
template <typename T> void takeFromInput(TIFF* in, ttag_t tag, T* setting, T marker) {
    if (*setting == marker) {
        T value{};
        if (TIFFGetField(in, tag, &value))
            *setting = value;
    }
}

// Output pages never use LZW: such a page is stored uncompressed, after the message that says
// why, shown the way every libtiff error is (module: the output file).
uint16_t outputCompression(TIFF* in, TIFF* out) {
    // An input without the tag leaves the marker in place, and that is stored as no compression.
    takeFromInput(in, TIFFTAG_COMPRESSION, &copySettings.compression, CopySettings::kFromInput16);
    uint16_t compression = copySettings.compression;
    if (compression == CopySettings::kFromInput16)
        compression = COMPRESSION_NONE;
    if (compression == COMPRESSION_LZW) {
        TIFFErrorExtR(out, TIFFFileName(out),
                      "LZW compression no longer supported due to Unisys patent enforcement");
        compression = COMPRESSION_NONE;
    }
    return compression;
}

// A JPEG page stored as subsampled YCbCr cannot go through the codec's raw mode row by row: the
// rows would come out subsampled and be written back as if they were whole. Such a page is read
// as RGB and encoded from RGB again, keeping its YCbCr photometric interpretation.
bool isJpegYCbCr(TIFF* in) {
    uint16_t compression = 0, photometric = 0;
    // Both tags must be present; a JPEG page with any other photometric interpretation, or none,
    // is copied in raw colour mode.
    return TIFFGetField(in, TIFFTAG_COMPRESSION, &compression) && compression == COMPRESSION_JPEG &&
           TIFFGetField(in, TIFFTAG_PHOTOMETRIC, &photometric) && photometric == PHOTOMETRIC_YCBCR;
}

void setPhotometric(TIFF* in, TIFF* out, uint16_t compression, uint16_t samplesPerPixel) {
    // SGILog output takes LogL for one sample and LogLuv for more, whatever the input's
    // interpretation.
    if (compression == COMPRESSION_SGILOG || compression == COMPRESSION_SGILOG24) {
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC,
                     samplesPerPixel == 1 ? PHOTOMETRIC_LOGL : PHOTOMETRIC_LOGLUV);
        return;
    }
    // With the JPEG colour mode raw, a JPEG page keeps the input's photometric interpretation.
    uint16_t photometric = 0;
    // An input without the tag leaves the output with no photometric interpretation set here.
    copyField(in, out, TIFFTAG_PHOTOMETRIC, &photometric);
}

void setLayout(TIFF* in, TIFF* out) {
    if (outputTiled == OutputTiling::Undecided)
        outputTiled = TIFFIsTiled(in) ? OutputTiling::Tiled : OutputTiling::Striped;
    CopySettings& s = copySettings;
    if (outputTiled == OutputTiling::Tiled) {
        takeFromInput(in, TIFFTAG_TILEWIDTH, &s.tileWidth, CopySettings::kFromInput32);
        takeFromInput(in, TIFFTAG_TILELENGTH, &s.tileLength, CopySettings::kFromInput32);
        uint32_t width = s.tileWidth;
        uint32_t length = s.tileLength;
        // TIFFDefaultTileSize adjusts the request, rounding it to multiples of 16 or choosing its
        // own size.
        TIFFDefaultTileSize(out, &width, &length);
        TIFFSetField(out, TIFFTAG_TILEWIDTH, width);
        TIFFSetField(out, TIFFTAG_TILELENGTH, length);
    } else {
        takeFromInput(in, TIFFTAG_ROWSPERSTRIP, &s.rowsPerStrip, CopySettings::kFromInput32);
        // A positive request is kept, and libtiff chooses the rows for any other value, the marker
        // among them.
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(out, s.rowsPerStrip));
    }
}

void setCodecFields(TIFF* in, TIFF* out, uint16_t compression) {
    CopySettings& s = copySettings;
    switch (compression) {
    case COMPRESSION_JPEG:
        TIFFSetField(out, TIFFTAG_JPEGQUALITY, kJpegQuality);
        // For a YCbCr page CopyTiffPage already set the input to RGB, so both ends of the copy
        // work in RGB.
        TIFFSetField(out, TIFFTAG_JPEGCOLORMODE,
                     isJpegYCbCr(in) ? JPEGCOLORMODE_RGB : JPEGCOLORMODE_RAW);
        break;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
        // A predictor is written only when set or present on the input; otherwise the codec's
        // default holds.
        takeFromInput(in, TIFFTAG_PREDICTOR, &s.predictor, CopySettings::kFromInput16);
        if (s.predictor != CopySettings::kFromInput16)
            TIFFSetField(out, TIFFTAG_PREDICTOR, s.predictor);
        break;
    case COMPRESSION_CCITTFAX3:
        takeFromInput(in, TIFFTAG_GROUP3OPTIONS, &s.group3Options, CopySettings::kFromInput32);
        if (s.group3Options != CopySettings::kFromInput32)
            TIFFSetField(out, TIFFTAG_GROUP3OPTIONS, s.group3Options);
        CopyFaxTags(in, out);
        break;
    case COMPRESSION_CCITTFAX4: {
        uint32_t options = 0;
        // Group 4 options are carried over only when the input has them.
        copyField(in, out, TIFFTAG_GROUP4OPTIONS, &options);
        CopyFaxTags(in, out);
        break;
    }
    default:
        break;
    }
}

uint16_t planarOf(TIFF* tiff) {
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    return planar;
}

// Whether the data can move in the input's own strips or tiles.
bool chunkByChunk(TIFF* in, TIFF* out, const PageGeometry& g) {
    bool inTiled = TIFFIsTiled(in);
    uint32_t inTileWidth = g.width, inTileLength = g.length;
    if (inTiled) {
        // An input without these tags compares as one tile covering the whole image.
        TIFFGetField(in, TIFFTAG_TILEWIDTH, &inTileWidth);
        TIFFGetField(in, TIFFTAG_TILELENGTH, &inTileLength);
    }
    if (TIFFIsTiled(out)) {
        uint32_t width = 0, length = 0;
        TIFFGetField(out, TIFFTAG_TILEWIDTH, &width);
        TIFFGetField(out, TIFFTAG_TILELENGTH, &length);
        // e.g. input tiles 256x256 and output tiles 256x256 give true; output tiles 512x512 give
        // false.
        return inTileWidth == width && inTileLength == length;
    }
    uint32_t outRows = 0;
    TIFFGetField(out, TIFFTAG_ROWSPERSTRIP, &outRows);
    // A tiled input matches strips only when a tile spans the full width and exactly one output
    // strip in height.
    if (inTiled)
        return inTileWidth == g.width && inTileLength == outRows;
    // An input without the tag keeps this marker value for the comparison.
    uint32_t inRows = CopySettings::kFromInput32;
    TIFFGetField(in, TIFFTAG_ROWSPERSTRIP, &inRows);
    return inRows == outRows;
}

bool copyImageData(TIFF* in, TIFF* out, const PageGeometry& g) {
    uint16_t inPlanar = planarOf(in);
    uint16_t outPlanar = planarOf(out);
    // Changing planar configuration moves whole samples, which this code allows only for 8-bit
    // samples; a single sample per pixel has one plane either way.
    if (inPlanar != outPlanar && g.bitsPerSample != 8 && g.samplesPerPixel > 1) {
        std::fprintf(stderr,
                     "%s: Can not handle different planar configuration w/ bits/sample != 8\n",
                     TIFFFileName(in));
        return false;
    }
    // The two planar configurations, both tilings and whether chunks match choose the strategy; a
    // combination with none ends in the message below.
    StrategyCase c{inPlanar, outPlanar, TIFFIsTiled(in) != 0, TIFFIsTiled(out) != 0,
                   chunkByChunk(in, out, g)};
    switch (ChooseCopyStrategy(c)) {
    case CopyStrategy::ContigRows:
        return CopyContigRows(in, out, g);
    case CopyStrategy::ContigStrips:
        return CopyContigStrips(in, out, g);
    case CopyStrategy::SplitSamples:
        return CopySplitSamples(in, out, g);
    case CopyStrategy::JoinSamples:
        return CopyJoinSamples(in, out, g);
    case CopyStrategy::SeparateRows:
        return CopySeparateRows(in, out, g);
    case CopyStrategy::ThroughBuffer:
        return CopyThroughBuffer(in, out, g);
    case CopyStrategy::None:
        break;
    }
    std::fprintf(stderr, "tiffcp: %s: Don't know how to copy/convert image.\n", TIFFFileName(in));
    return false;
}

} // namespace

int CopyTiffPage(TIFF* in, TIFF* out) {
    if (!in || !out)
        return 0;
    // Bits and samples default to 1 for an input without those tags; width and length stay 0 and
    // are refused below.
    PageGeometry g{0, 0, 1, 1};
    copyField(in, out, TIFFTAG_IMAGEWIDTH, &g.width);
    copyField(in, out, TIFFTAG_IMAGELENGTH, &g.length);
    copyField(in, out, TIFFTAG_BITSPERSAMPLE, &g.bitsPerSample);
    copyField(in, out, TIFFTAG_SAMPLESPERPIXEL, &g.samplesPerPixel);

    // Set on the input before compression is chosen so its rows decode to RGB, matching the RGB
    // colour mode setCodecFields gives the output.
    if (isJpegYCbCr(in))
        TIFFSetField(in, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    uint16_t compression = outputCompression(in, out);
    // Compression is set first because codec tags such as JPEG quality and predictor exist on the
    // output only once its codec is chosen; a scheme the output refuses fails the page.
    if (!TIFFSetField(out, TIFFTAG_COMPRESSION, compression))
        return 0;
    setPhotometric(in, out, compression, g.samplesPerPixel);

    CopySettings& s = copySettings;
    // An explicit fill order wins; 0 means the input's order, when it has one.
    if (s.fillOrder != 0) {
        TIFFSetField(out, TIFFTAG_FILLORDER, s.fillOrder);
    } else {
        uint16_t fillOrder = 0;
        copyField(in, out, TIFFTAG_FILLORDER, &fillOrder);
    }
    // Runs after geometry and compression are set, since libtiff's default strip and tile sizes
    // depend on them.
    setLayout(in, out);
    takeFromInput(in, TIFFTAG_PLANARCONFIG, &s.planarConfig, CopySettings::kFromInput16);
    if (s.planarConfig != CopySettings::kFromInput16)
        TIFFSetField(out, TIFFTAG_PLANARCONFIG, s.planarConfig);

    CopyColourTables(in, out, g.samplesPerPixel);
    setCodecFields(in, out, compression);
    CopyDescriptiveTags(in, out);
    // Checked only after every tag is set: a zero dimension or a failing PageDataCanHoldPage fails
    // the page with its output tags already in place.
    if (g.width == 0 || g.length == 0 || g.samplesPerPixel == 0 || !PageDataCanHoldPage(in))
        return 0;
    return copyImageData(in, out, g) ? 1 : 0;
}

} // namespace plexi
