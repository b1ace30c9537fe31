// Drawing a page's contents into a device context through a page matrix (MuPDF behind it).
#pragma once

#include "pdfhost/api/page_draw.h"
#include "platform/device_context.h"

#include <chrono>
#include <string>

namespace qbhost {

// Device pixels [x0, x1) x [y0, y1) of a surface.
struct DeviceClip {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// The device pixels that updateRect (user space) covers under matrix, within a surface of
// width x height; the whole surface for nullptr.
DeviceClip ClipForUpdateRect(const qbapi::ASFixedMatrix& matrix,
                             const qbapi::ASFixedRect* updateRect, int width, int height);

// Draws page onto a surface: paper white, then the contents, inside the clip only. Raises
// HostError.
void DrawPageContents(qbapi::PDPage page, const qb::SurfaceView& view,
                      const qbapi::ASFixedMatrix& matrix, const qbapi::ASFixedRect* updateRect);

// The "PDModel" table at version 6 (after the version 5 table is registered). Also has the host's
// document cache drop the renderer's documents of a file with its own.
void RegisterPageDrawing();

// The documents the calling thread's renderer keeps open (the same files as the host's cache, read
// by MuPDF): those unused for idle go, or those of path, and how many are kept.
void SweepRenderedDocuments(std::chrono::seconds idle);
// The host's cache and this thread's renderer: documents unused for the idle time go, or all of
// them (when the host leaves).
void SweepDocumentCaches();
void ClearDocumentCaches();
// The limits of both from the host's settings file ([Cache], support/cache_settings.h): for the
// host's cache now, for each thread's renderer at its next draw.
void ApplyCacheSettings();
void ForgetRenderedDocuments(const std::string& path);
int RenderedDocumentsKept();
// Pages whose drawing was made ahead while the caller went through a document (read_ahead.h),
// and a wait until no drawing ahead is queued or under way.
int PagesDrawnAhead();
void WaitForDrawingAhead();

} // namespace qbhost
