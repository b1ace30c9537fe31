// A few hundred bytes of header can claim a page of billions of pixels; decoding or copying it
// would take gigabytes and seconds before the missing data showed. Every codec turns a byte of
// stored data into a bounded number of decoded bytes, so a page whose stored data cannot hold what
// it claims is refused before any work is done.
#pragma once

#include <tiffio.h>

namespace plexi {

// True when the current page's stored strips or tiles (as far as they lie in the file) can
// decode to its claimed size; otherwise says why through the handle's messages and returns false.
bool PageDataCanHoldPage(TIFF* tiff);

} // namespace plexi
