/*
 * Renders a page into a 24-bit RenderTarget and hands out its bitmap, then serialises such
 * bitmaps. The BMP writer and BitmapToDib both read the surface's rows as one block of biSizeImage
 * bytes. That is why each first checks, through UsableSurface, that the stride is the packed
 * 24-bit DIB stride.
 */
#include "imaging/page_bitmaps.h"

#include "host/host_handles.h"
#include "host/host_services.h"
#include "imaging/page_geometry.h"
#include "imaging/render_target.h"
#include "platform/dib.h"
#include "platform/file_io.h"
#include "platform/replace_file.h"

#include <cstring>
#include <optional>

namespace qbsupport {
namespace {

using namespace qbapi;

bool UsableSurface(const qb::SurfaceView& view) {
    return view.bits && view.width > 0 && view.height > 0 &&
           view.stride == qb::DibRowStride(view.width, 24);
}

} // namespace

HBITMAP RenderPageBitmap(const char* pdfPath, int64_t pageNumber, int32_t scale) {
    RenderTarget target;
    // A host raise anywhere inside ends the lambda and comes back as the error code, so a failed
    // open, page or bitmap all give null. pageNumber is 1-based.
    ErrorCode code = guarded([&] {
        OpenDocument doc = OpenInBackground(pdfPath);
        AcquiredPage page(doc.get(), static_cast<ASInt32>(pageNumber - 1));
        PageGeometry g = ReadPageGeometry(page.get());
        // Crop width in points times the scale percent: a 612-point crop at scale 50 gives 306
        // pixels.
        int32_t width =
            TruncToInt32((int64_t(g.crop.right) - g.crop.left) / 65536.0 * scale * 0.01);
        int32_t height =
            TruncToInt32((int64_t(g.crop.top) - g.crop.bottom) / 65536.0 * scale * 0.01);
        if (g.rotate == 90 || g.rotate == 270)
            std::swap(width, height);
        if (!target.Create(width, height))
            Host().core->raise(err::kNoMemory);
        ASFixedMatrix matrix = PageMatrixPercent(g.crop, g.rotate, scale);
        DrawPageThroughHost(page.get(), nullptr, target.dc(), matrix, &g.crop);
    });
    // The bitmap leaves the target only on success; otherwise it stays with the target.
    return code == kErrNone ? target.TakeBitmap() : nullptr;
}

int32_t WritePageBmpFile(const char* path, HBITMAP bitmap) {
    qb::SurfaceView view = qb::BitmapSurface(bitmap);
    if (!UsableSurface(view) || !path)
        return 0;
    qb::BITMAPINFOHEADER info = SurfaceDibHeader(view);
    qb::BITMAPFILEHEADER file{};
    // The BMP signature. Pixels start right after the two headers, as a 24-bit DIB here carries no
    // colour table.
    file.bfType = 0x4D42;
    file.bfSize = static_cast<uint32_t>(sizeof file + sizeof info + info.biSizeImage);
    file.bfOffBits = sizeof file + sizeof info;
    int error = 0;
    std::optional<qb::ReplacementFile> out = qb::ReplacementFile::Create(path, error);
    if (!out)
        return 0;
    // The surface holds the DIB's rows as they are stored: written straight from it.
    bool ok = qb::WriteAll(out->fd(), &file, sizeof file) &&
              qb::WriteAll(out->fd(), &info, sizeof info) &&
              qb::WriteAll(out->fd(), view.bits, info.biSizeImage);
    return ok && out->Commit() == 0 ? 1 : 0;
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
    std::memcpy(data + qb::DibPixelOffset(header), view.bits, header.biSizeImage);
    GlobalUnlock(block.get());
    return block.release();
}

void FreeDib(HGLOBAL dib) {
    if (!dib)
        return;
    // GlobalUnlock returns nonzero while a lock remains, so every outstanding lock is dropped
    // before the block is freed.
    while (GlobalUnlock(dib)) {
    }
    GlobalFree(dib);
}

} // namespace qbsupport
