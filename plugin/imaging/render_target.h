// The render target of the page commands (a memory device context holding a 24-bit bottom-up
// DIB section), and drawing a page into it through the host.
#pragma once

#include "pdfhost/api/page_draw.h"
#include "platform/device_context.h"
#include "platform/dib.h"

namespace qbsupport {

class RenderTarget {
public:
    RenderTarget() = default;
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // A width x height surface; false (and nothing held) for sizes the system refuses.
    bool Create(int32_t width, int32_t height);
    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }
    // Takes the bitmap out of the context; the caller deletes it (DeleteObject).
    HBITMAP TakeBitmap();

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HBITMAP previous_ = nullptr;
};

// The header of a 24-bit surface's rows as a packed DIB holds them (biSizeImage filled in).
qb::BITMAPINFOHEADER SurfaceDibHeader(const qb::SurfaceView& view);

// Draws the page's contents into dc, or into window's surface when dc is null, through the
// host; raises the host's error (also when the host offers no drawing).
void DrawPageThroughHost(qbapi::PDPage page, QbWindow* window, HDC dc,
                         const qbapi::ASFixedMatrix& matrix, const qbapi::ASFixedRect* updateRect);

} // namespace qbsupport
