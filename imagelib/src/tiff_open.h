// Opening TIFF files. Every file the library opens goes through these, which route libtiff's
// messages for that handle: errors become one message box each ("<module> Error", "TIFFLIB Error"
// without a module), or nothing for quiet handles; warnings are discarded.
#pragma once

#include "c_handles.h"

#include <cstdarg>
#include <tiffio.h>

namespace plexi {

enum class TiffMessages { Shown, Silent };

// Matches the largest DIB the loaders hand out.
constexpr tmsize_t kMaxLibtiffAllocation = tmsize_t(1) << 30;

// Where the messages of a handle that is kept between calls go, changed by its owner per call.
struct TiffMessageRoute {
    TiffMessages messages = TiffMessages::Shown;
    int64_t page = -1; // 0-based; shown as "Page <page + 1>: " before each message when set
};

// Options for TIFFOpenExt/TIFFFdOpenExt with the handlers for `messages`; libtiff's single
// allocations are held to `maxAllocation` when it is not 0. Null when memory is short.
TiffOpenOptionsHandle MakeTiffOpenOptions(TiffMessages messages, tmsize_t maxAllocation);
// The same with the messages going through `route`, which must outlive the handle.
TiffOpenOptionsHandle MakeTiffOpenOptions(TiffMessageRoute* route, tmsize_t maxAllocation);

// Opens `path` with libtiff `mode` ("r", "w", ...); null when it fails (after the message box).
TiffHandle OpenTiff(const char* path, const char* mode);

// The libtiff message handlers themselves, for callers that open TIFFs some other way.
int TiffErrorHandler(TIFF* tiff, void* userData, const char* module, const char* format,
                     va_list args);
int TiffWarningHandler(TIFF* tiff, void* userData, const char* module, const char* format,
                       va_list args);

} // namespace plexi
