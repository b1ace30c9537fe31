// The "PDModel" table at version 6: version 5's entries, then page drawing.
#include "core/tables.h"
#include "core/translate.h"
#include "model/document_cache.h"
#include "render/page_draw.h"

#include "platform/window_surface.h"

namespace qbhost {
namespace {

using namespace qbapi;

void drawContentsToWindow(PDPage page, QbWindow* window, QbDeviceContext* dc, ASBool,
                          const ASFixedMatrix* matrix, const ASFixedRect* updateRect,
                          PDDrawCancelProc cancelProc, void* cancelClientData) {
    if (!matrix || (!dc && !window))
        Raise(err::kBadParameter);
    if (cancelProc && cancelProc(cancelClientData))
        return;
    if (dc) {
        DrawPageContents(page, qb::DCSurface(dc), *matrix, updateRect);
        return;
    }
    // A window is drawn through the surface its owner published (any process of this user).
    qb::WindowSurface surface = qb::WindowSurface::Open(window, nullptr);
    if (!surface)
        Raise(err::kBadParameter);
    DrawPageContents(page, surface.view(), *matrix, updateRect);
}

// Version 6 is version 5's table followed by page drawing.
PDModelDrawTable pdModelDrawTable(const PDModelTable& v5) {
    PDModelDrawTable t{};
    t.v5 = v5;
    t.pageDrawContentsToWindow = Cancellable<&drawContentsToWindow>::call;
    return t;
}

} // namespace

void RegisterPageDrawing() {
    Documents().setForgetHook(&ForgetRenderedDocuments);
    auto* v5 =
        static_cast<const PDModelTable*>(LookupTable(PDModelTable::kName, PDModelTable::kVersion));
    if (!v5)
        return;
    static PDModelDrawTable table;
    table = pdModelDrawTable(*v5);
    RegisterTable(PDModelDrawTable::kName, PDModelDrawTable::kVersion, &table);
}

} // namespace qbhost
