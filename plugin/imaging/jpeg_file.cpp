// WriteJpegFile: libjpeg's error exit longjmps, so the encoder runs in one function whose only
// C++ object, the compressor's owner, stands before the setjmp; the file is owned by the
// caller's frame, which the jump never crosses.
#include "imaging/page_bitmaps.h"
#include "imaging/scopers.h"

#include "platform/file_io.h"
#include "platform/replace_file.h"

#include <csetjmp>
#include <cstdio>
#include <optional>
#include <unistd.h>

#include <jpeglib.h>

namespace qbsupport {
namespace {

struct JumpingErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void ErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JumpingErrors*>(cinfo->err)->jump, 1);
}

void SilentMessage(j_common_ptr) {}

// Encodes bottom-up BGR rows (the image's top row is the last one in memory).
bool Encode(FILE* file, const uint8_t* bits, int width, int height, std::size_t stride,
            int quality) {
    JumpingErrors errors;
    JpegCompressor compressor;
    jpeg_compress_struct& cinfo = compressor.get();
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = ErrorExit;
    errors.base.output_message = SilentMessage;
    if (setjmp(errors.jump))
        return false;
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR; // the surface's byte order, handed over unchanged
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.optimize_coding = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(
            bits + std::size_t(height - 1 - int(cinfo.next_scanline)) * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

} // namespace

int32_t WriteJpegFile(const char* path, HBITMAP bitmap, int32_t quality) {
    qb::SurfaceView view = qb::BitmapSurface(bitmap);
    if (!view.bits || view.width <= 0 || view.height <= 0 || !path)
        return 0;
    int error = 0;
    std::optional<qb::ReplacementFile> out = qb::ReplacementFile::Create(path, error);
    if (!out)
        return 0;
    // The stream gets a copy of the descriptor: it closes what it is given.
    int copy = ::dup(out->fd());
    qb::StdioFile file(copy >= 0 ? ::fdopen(copy, "wb") : nullptr);
    if (!file) {
        if (copy >= 0)
            ::close(copy);
        return 0;
    }
    if (!Encode(file.get(), view.bits, view.width, view.height, view.stride, quality))
        return 0;
    if (std::fclose(file.release()) != 0)
        return 0;
    return out->Commit() == 0 ? 1 : 0;
}

} // namespace qbsupport
