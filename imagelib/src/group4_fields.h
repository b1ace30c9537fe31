// The fields of a page that decide whether its Group 4 strip can be handed over as stored, and
// where the strip lies. libtiff reads a whole directory to give them (its tables sorted and
// every field set up, and the first time a walk of every directory of the file): about a tenth
// of the host's time for an import of scans. A plain directory of a scan is read straight from
// the file instead, and anything the reader does not follow exactly as libtiff would is left
// to libtiff.
#pragma once

#include "kept_file_view.h"
#include "tiff_page.h"

#include <cstdint>
#include <optional>
#include <tiffio.h>

namespace plexi {

struct Group4Fields {
    TiffPageInfo page;
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    uint32_t group4Options = 0;
    uint32_t strips = 0;
    uint64_t stripOffset = 0;
    uint64_t stripLength = 0;
};

// Through libtiff, from the current directory of `tiff`.
Group4Fields Group4FieldsOf(TIFF* tiff);

// From the directory at `offset` of the file `tiff` reads through `file`, for a Group 4 page of
// one strip described by fields of the usual types. Nothing for any other page, and for a
// directory of which anything needed is missing, odd or cut short: libtiff reads those.
std::optional<Group4Fields> ReadGroup4Fields(TIFF* tiff, const KeptFileView& file, uint64_t offset);

} // namespace plexi
