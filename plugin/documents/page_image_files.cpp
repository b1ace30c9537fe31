/*
 * Renders a page into a 24-bit bitmap and turns such bitmaps into BMP files or packed DIB memory
 * blocks. RenderPageBitmap sizes the bitmap from the page's crop box and a percent scale and draws
 * the page through the host. It hands back the bitmap only when no error was raised. The writers
 * accept only bitmaps whose rows already have the 24-bit DIB layout, so the pixels are copied
 * unchanged after a header. CmdRenderToFile chains rendering with a BMP (format 0) or JPEG (format
 * 1) writer.
 */
#include "documents/page_image_files.h"

#include "documents/page_geometry.h"
#include "documents/render_target.h"
#include "host/call_header.h"
#include "host/host_services.h"
#include "host/reply_helpers.h"
#include "platform/dib.h"
#include "platform/file_io.h"

#include <cstring>
#include <fcntl.h>
#include <memory>

namespace qbsupport {
namespace {

using namespace qbapi;

// Null bits, a zero or negative size, or a row stride other than a 24-bit DIB's rule out copying
// the pixels as one block.
bool UsableSurface(const qb::SurfaceView& view) {
    return view.bits && view.width > 0 && view.height > 0 &&
           view.stride == qb::DibRowStride(view.width, 24);
}

} // namespace

HBITMAP RenderPageBitmap(const char* pdfPath, int64_t pageNumber, int32_t scale) {
    RenderTarget target;
    ErrorCode code = guarded([&] {
        OpenDocument doc = OpenInBackground(pdfPath);
        // Callers number pages from 1; the host counts from 0.
        AcquiredPage page(doc.get(), static_cast<ASInt32>(pageNumber - 1));
        PageGeometry g = ReadPageGeometry(page.get());
        // Crop edges are 16.16 fixed point, subtracted in 64 bits so the difference cannot
        // overflow; e.g. a 612-point-wide crop at scale 150 gives 612 × 150 × 0.01 = 918 pixels.
        int32_t width =
            TruncToInt32((int64_t(g.crop.right) - g.crop.left) / 65536.0 * scale * 0.01);
        int32_t height =
            TruncToInt32((int64_t(g.crop.top) - g.crop.bottom) / 65536.0 * scale * 0.01);
        // A quarter-turned page is drawn on its side, so the bitmap's width and height swap.
        if (g.rotate == 90 || g.rotate == 270)
            std::swap(width, height);
        // Raising inside guarded turns a failed allocation into an error code, and the function
        // then returns nullptr.
        if (!target.Create(width, height))
            Host().core->raise(err::kNoMemory);
        ASFixedMatrix matrix = PageMatrixPercent(g.crop, g.rotate, scale);
        DrawPageThroughHost(page.get(), nullptr, target.dc(), matrix, &g.crop);
    });
    return code == kErrNone ? target.TakeBitmap() : nullptr;
}

int32_t WritePageBmpFile(const char* path, HBITMAP bitmap) {
    qb::SurfaceView view = qb::BitmapSurface(bitmap);
    if (!UsableSurface(view) || !path)
        return 0;
    qb::BITMAPINFOHEADER info = SurfaceDibHeader(view);
    qb::BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    // The file holds the two headers followed directly by the pixel bytes; a 24-bit DIB has no
    // colour table, so bfOffBits points just past the headers.
    file.bfSize = static_cast<uint32_t>(sizeof file + sizeof info + info.biSizeImage);
    file.bfOffBits = sizeof file + sizeof info;
    // O_TRUNC replaces any existing file; the 0666 mode is reduced by the process umask.
    qb::UniqueFd fd(::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd)
        return 0;
    // The surface holds the DIB's rows as they are stored: written straight from it.
    bool ok = qb::WriteAll(fd.get(), &file, sizeof file) &&
              qb::WriteAll(fd.get(), &info, sizeof info) &&
              qb::WriteAll(fd.get(), view.bits, info.biSizeImage);
    // The close result counts too, because a write error can first be reported at close; 1 only if
    // all three writes and the close succeed.
    return fd.close() && ok ? 1 : 0;
}

HGLOBAL BitmapToDib(HBITMAP bitmap) {
    qb::SurfaceView view = qb::BitmapSurface(bitmap);
    if (!UsableSurface(view))
        return nullptr;
    qb::BITMAPINFOHEADER header = SurfaceDibHeader(view);
    // Header and the largest colour table (1024 bytes); surfaces are 24-bit and use none.
    qb::GlobalHandle block(GlobalAlloc(GHND, header.biSizeImage + 1064));
    auto* data = static_cast<uint8_t*>(GlobalLock(block.get()));
    if (!data)
        return nullptr;
    std::memcpy(data, &header, sizeof header);
    // Pixels go at DibPixelOffset(header), the position the DIB header itself implies, rather than
    // straight after the header.
    std::memcpy(data + qb::DibPixelOffset(header), view.bits, header.biSizeImage);
    GlobalUnlock(block.get());
    // Ownership passes to the caller, who frees the block with FreeDib.
    return block.release();
}

void FreeDib(HGLOBAL dib) {
    if (!dib)
        return;
    // GlobalUnlock returns nonzero while the block is still locked, so the loop drops every
    // outstanding lock before the block is freed.
    while (GlobalUnlock(dib)) {
    }
    GlobalFree(dib);
}

int32_t CmdRenderToFile(char* args, int32_t& argLength, ReplyBlock reply) {
    ClearReply(reply);
    const char* pdfPath = ArgumentText(args, argLength, 0);
    int64_t format = ArgumentNumber(args, argLength, 1);
    int64_t pageNumber = ArgumentNumber(args, argLength, 2);
    int64_t scale = ArgumentNumber(args, argLength, 3);
    const char* outPath = ArgumentText(args, argLength, 4);
    // Scales outside 32 bits are refused rather than narrowed by the cast below.
    if (scale > INT32_MAX || scale < INT32_MIN)
        return 0;
    // The deleter frees the rendered bitmap on every return path, including unknown formats.
    std::unique_ptr<QbBitmap, BitmapDeleter> bitmap(
        RenderPageBitmap(pdfPath, pageNumber, static_cast<int32_t>(scale)));
    if (!bitmap)
        return 0;
    if (format == 0)
        return WritePageBmpFile(outPath, bitmap.get());
    if (format == 1) {
        int64_t quality = ArgumentNumber(args, argLength, 5);
        // Quality is clamped to -1000 through 1000; e.g. 5000 becomes 1000.
        quality = quality > 1000 ? 1000 : quality < -1000 ? -1000 : quality;
        return WriteJpegFile(outPath, bitmap.get(), static_cast<int32_t>(quality));
    }
    return 0;
}

} // namespace qbsupport
