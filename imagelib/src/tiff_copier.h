// The TIFF page copier: appends pages of an open input TIFF to an open output TIFF, decoding and
// re-encoding the image data and carrying the descriptive tags over. Its settings are
// process-wide (callers must not overlap) and must be reset before every page.
#pragma once

#include "plexi.h"

#include <cstdint>
#include <tiffio.h>

namespace plexi {

// Each value is explicit or its from-input marker; a page copy replaces a marker with the
// input's value when the input has the tag.
struct CopySettings {
    static constexpr uint16_t kFromInput16 = 0xFFFF;
    static constexpr uint32_t kFromInput32 = 0xFFFFFFFF;

    uint16_t compression = kFromInput16;
    uint16_t predictor = kFromInput16;
    uint16_t fillOrder = 0;
    uint32_t group3Options = kFromInput32;
    uint32_t rowsPerStrip = kFromInput32;
    uint32_t tileWidth = kFromInput32;
    uint32_t tileLength = kFromInput32;
    uint16_t planarConfig = kFromInput16;
};

enum class OutputTiling { Undecided, Tiled, Striped };

// Consulted and updated by every page copy.
extern CopySettings copySettings;
// Decided by the first page copied after loading; holds until the library is unloaded.
extern OutputTiling outputTiled;

// Puts every setting back to its from-input marker.
void ResetCopySettings();

// Sets up the current output directory from the current input directory and copies its image
// data; does not write the directory. 1 on success, 0 on failure (a read error included).
int CopyTiffPage(TIFF* in, TIFF* out);

// Adds every page of the TIFF file at `path` to `out`; the last page stays the current, unwritten
// output directory. `progress` is an accepted record (or null) whose slice the pages report in.
// 1 when every page was copied, else 0.
int CopyTiffFile(TIFF* out, const char* path, PlexiProgress* progress);

} // namespace plexi
