// The "PDModel" table at version 6: version 5's entries, then page drawing.
#include "core/tables.h"
#include "core/translate.h"
#include "render/page_draw.h"

namespace qbhost {
namespace {

using namespace qbapi;

void drawContentsToWindow(PDPage page, QbWindow* window, QbDeviceContext* dc, ASBool,
                          const ASFixedMatrix* matrix, const ASFixedRect* updateRect,
                          PDDrawCancelProc cancelProc, void* cancelClientData) {
    (void)window;
    if (!matrix || !dc)
        Raise(err::kBadParameter);
    if (cancelProc && cancelProc(cancelClientData))
        return;
    DrawPageContents(page, dc, *matrix, updateRect);
}

} // namespace

void RegisterPageDrawing() {
    static PDModelDrawTable table;
    auto* v5 =
        static_cast<const PDModelTable*>(LookupTable(PDModelTable::kName, PDModelTable::kVersion));
    if (!v5)
        return;
    table.v5 = *v5;
    table.pageDrawContentsToWindow = &Guarded<&drawContentsToWindow>::call;
    RegisterTable(PDModelDrawTable::kName, PDModelDrawTable::kVersion, &table);
}

} // namespace qbhost
