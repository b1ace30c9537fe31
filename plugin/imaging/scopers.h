// Owners of the C handles the imaging blocks hold: bitmaps taken out of their context and
// libjpeg's compressor.
#pragma once

#include "platform/device_context.h"

#include <cstdio> // before jpeglib.h, which needs FILE
#include <memory>

#include <jpeglib.h>

namespace qbsupport {

// Owns a bitmap taken out of its context.
struct BitmapDeleter {
    void operator()(QbBitmap* bitmap) const { qb::DeleteObject(bitmap); }
};
using OwnedBitmap = std::unique_ptr<QbBitmap, BitmapDeleter>;

// libjpeg's compressor, destroyed when the owner goes (also when never created: the struct
// starts zeroed). libjpeg's error exit longjmps, so the owner must be declared before the
// setjmp it jumps back to: the jump then leaves it alive and its scope still destroys it.
class JpegCompressor {
public:
    JpegCompressor() = default;
    ~JpegCompressor() { jpeg_destroy_compress(&cinfo_); }
    JpegCompressor(const JpegCompressor&) = delete;
    JpegCompressor& operator=(const JpegCompressor&) = delete;
    jpeg_compress_struct& get() { return cinfo_; }

private:
    jpeg_compress_struct cinfo_{};
};

} // namespace qbsupport
