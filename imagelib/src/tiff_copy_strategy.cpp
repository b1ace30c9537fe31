/*
 * Maps the tiling and planar configuration of the input and output pages to one copy strategy,
 * checking the cases in a fixed order.
 */
#include "tiff_copy_strategy.h"

namespace plexi {

CopyStrategy ChooseCopyStrategy(const StrategyCase& c) {
    // Tiling on either side wins over every planar combination, so a tiled page never reaches the
    // row or strip strategies.
    if (c.inTiled || c.outTiled)
        return CopyStrategy::ThroughBuffer;
    bool inContig = c.inPlanar == PLANARCONFIG_CONTIG;
    bool outContig = c.outPlanar == PLANARCONFIG_CONTIG;
    if (inContig && outContig)
        return c.chunkByChunk ? CopyStrategy::ContigStrips : CopyStrategy::ContigRows;
    if (inContig && c.outPlanar == PLANARCONFIG_SEPARATE)
        return CopyStrategy::SplitSamples;
    if (c.inPlanar == PLANARCONFIG_SEPARATE && outContig)
        return CopyStrategy::JoinSamples;
    if (c.inPlanar == PLANARCONFIG_SEPARATE && c.outPlanar == PLANARCONFIG_SEPARATE)
        return CopyStrategy::SeparateRows;
    return CopyStrategy::None;
}

} // namespace plexi
