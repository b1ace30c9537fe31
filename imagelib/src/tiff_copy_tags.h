// Tag copying of the page copier: tags carried over unchanged from input to output.
#pragma once

#include <tiffio.h>

namespace plexi {

// TransferFunction and ColorMap (TransferFunction only for up to four samples per pixel).
void CopyColourTables(TIFF* in, TIFF* out, uint16_t samplesPerPixel);

// The fax tags of CCITT pages; the output's compression must be a CCITT one already.
void CopyFaxTags(TIFF* in, TIFF* out);

// The ICC profile, then the descriptive tags, each when the input has it.
void CopyDescriptiveTags(TIFF* in, TIFF* out);

} // namespace plexi
