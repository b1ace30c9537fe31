// Owner of an open libtiff handle. Every file the library opens goes through OpenTiff, which
// routes libtiff's messages for that handle: errors become one message box each ("<module> Error",
// "TIFFLIB Error" without a module), warnings are discarded.
#pragma once

#include <memory>
#include <tiffio.h>

namespace plexi {

struct TiffCloser {
    void operator()(TIFF* tiff) const {
        if (tiff)
            TIFFClose(tiff);
    }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Opens `path` with libtiff `mode` ("r", "w", ...); null when it fails (after the message box).
TiffHandle OpenTiff(const char* path, const char* mode);

// The libtiff message handlers themselves, for callers that open TIFFs some other way.
int TiffErrorHandler(TIFF* tiff, void* userData, const char* module, const char* format,
                     va_list args);
int TiffWarningHandler(TIFF* tiff, void* userData, const char* module, const char* format,
                       va_list args);

} // namespace plexi
