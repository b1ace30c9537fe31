// The hooks the library's JPEG readers give libjpeg: an error manager whose fatal exit jumps
// back to the reader's setjmp, and a progress monitor that reports to a progress record and
// cancels through that same exit. Both are plain data that the reader keeps in its job, outside
// the frames the jump leaves; no frame between a jump and its target may own anything with a
// destructor, and no C++ exception may pass through libjpeg.
#pragma once

#include "plexi.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace plexi {

struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump; // set by the reader before it creates the decoder
    bool truncated;    // the file ended early (libjpeg went on with grey rows)
};

struct JpegProgressMonitor {
    jpeg_progress_mgr pub;
    PlexiProgress* record;
    int lastPercent;
};

// Makes `errors` the decoder's error manager: fatal errors jump, messages are not shown, and a
// file that ends early sets `truncated` (the reader then fails).
void UseJpegErrorManager(j_decompress_ptr decoder, JpegErrorManager* errors);

// Jumps to the error manager's setjmp; for the readers' own refusals too.
[[noreturn]] void JpegErrorExit(j_common_ptr decoder);

// The largest decoded image (width x height x components bytes) the readers take on.
constexpr uint64_t kMaxJpegDecodeBytes = uint64_t(1) << 30;

// Holds libjpeg's own memory to that size and ends the decode through the error exit when the
// header just read promises a larger image. Call after jpeg_read_header.
void LimitJpegImageSize(j_decompress_ptr decoder);

// Makes `monitor` report the decoder's whole-percent progress to `record` (none when null); a
// callback that cancels ends the decode through the error exit. Call after
// jpeg_create_decompress, which clears the decoder's progress field.
void UseJpegProgressMonitor(j_decompress_ptr decoder, JpegProgressMonitor* monitor,
                            PlexiProgress* record);

} // namespace plexi
