#pragma once

#include "plexi.h"

#include <tiffio.h>

namespace plexi {

// Decodes the JPEG file at `path` into the current directory of `out` as one JPEG-compressed
// page with the library's fixed tags; the caller writes the directory. `progress` is used as the
// caller prepared it (or null). 1 on success, 0 on any failure; never shows a message.
int AppendJpegPage(TIFF* out, const char* path, PlexiProgress* progress);

} // namespace plexi
