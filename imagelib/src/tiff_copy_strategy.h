// How the copier moves image data from one page to another: the strategy choice and the
// strategies themselves. Every read or write error fails the copy.
#pragma once

#include <cstdint>
#include <tiffio.h>

namespace plexi {

enum class CopyStrategy {
    None,          // no way to copy this combination
    ContigRows,    // contiguous strips, row by row
    ContigStrips,  // contiguous strips, whole decoded strips
    SplitSamples,  // contiguous strips into separate planes
    JoinSamples,   // separate planes into contiguous strips
    SeparateRows,  // separate planes, row by row, plane by plane
    ThroughBuffer, // whole image read into memory, then written
};

struct StrategyCase {
    uint16_t inPlanar;
    uint16_t outPlanar;
    bool inTiled;
    bool outTiled;
    bool chunkByChunk;
};

CopyStrategy ChooseCopyStrategy(const StrategyCase& c);

struct PageGeometry {
    uint32_t width;
    uint32_t length;
    uint16_t samplesPerPixel;
    uint16_t bitsPerSample;
};

// Row and strip strategies; false on the first read or write error.
bool CopyContigRows(TIFF* in, TIFF* out, const PageGeometry& g);
bool CopyContigStrips(TIFF* in, TIFF* out, const PageGeometry& g);
bool CopySplitSamples(TIFF* in, TIFF* out, const PageGeometry& g);
bool CopyJoinSamples(TIFF* in, TIFF* out, const PageGeometry& g);
bool CopySeparateRows(TIFF* in, TIFF* out, const PageGeometry& g);
// Reads the whole image with the reader for the input's organisation into one buffer, then
// writes it with the writer for the output's.
bool CopyThroughBuffer(TIFF* in, TIFF* out, const PageGeometry& g);

} // namespace plexi
