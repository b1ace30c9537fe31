/*
 * Manages a memory device context holding a 24-bit DIB section, builds the packed-DIB header for
 * such a surface, and hands page drawing to the host's draw table. Create makes the context, then
 * the section, then selects the section and keeps what SelectObject returned in previous_. The
 * destructor and TakeBitmap put that object back before the bitmap is deleted or handed out.
 */
#include "imaging/render_target.h"

#include "host/host_services.h"
#include "platform/dib.h"

namespace qbsupport {

using namespace qbapi;

RenderTarget::~RenderTarget() {
    // The earlier object goes back first, so the bitmap is no longer selected when it is deleted.
    if (dc_ && previous_)
        qb::SelectObject(dc_, previous_);
    if (bitmap_)
        qb::DeleteObject(bitmap_);
    if (dc_)
        qb::DeleteDC(dc_);
}

bool RenderTarget::Create(int32_t width, int32_t height) {
    // A second Create on the same object is refused because dc_ is already set.
    if (dc_ || width <= 0 || height <= 0)
        return false;
    qb::BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = qb::BI_RGB;
    dc_ = qb::CreateCompatibleDC(nullptr);
    if (!dc_)
        return false;
    void* bits = nullptr;
    bitmap_ = qb::CreateDIBSection(dc_, &header, qb::DIB_RGB_COLORS, &bits);
    // On this failure dc_ stays set: the destructor deletes it, and another Create on this object
    // is refused.
    if (!bitmap_)
        return false;
    previous_ = qb::SelectObject(dc_, bitmap_);
    return previous_ != nullptr;
}

HBITMAP RenderTarget::TakeBitmap() {
    if (dc_ && previous_)
        qb::SelectObject(dc_, previous_);
    // With previous_ and bitmap_ cleared, the destructor neither reselects nor deletes the bitmap
    // now owned by the caller.
    previous_ = nullptr;
    HBITMAP bitmap = bitmap_;
    bitmap_ = nullptr;
    return bitmap;
}

qb::BITMAPINFOHEADER SurfaceDibHeader(const qb::SurfaceView& view) {
    qb::BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = view.width;
    header.biHeight = view.height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = qb::BI_RGB;
    header.biSizeImage = static_cast<uint32_t>(qb::DibImageBytes(header));
    return header;
}

void DrawPageThroughHost(PDPage page, QbWindow* window, HDC dc, const ASFixedMatrix& matrix,
                         const ASFixedRect* updateRect) {
    const CoreTable& core = *Host().core;
    const PDModelDrawTable* draw = getTable<PDModelDrawTable>(core);
    if (!draw) {
        core.raise(err::kNotImplemented);
        return;
    }
    draw->pageDrawContentsToWindow(page, window, dc, false, &matrix, updateRect, nullptr, nullptr);
}

} // namespace qbsupport
