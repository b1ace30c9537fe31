// "PDModel" from version 6: the version 5 operations followed by page drawing.
//
// The host offers this table under "PDModel"; a request at version 5 receives the same table,
// whose first member is the version 5 table, so plug-ins that know nothing of drawing are served
// as before.
#pragma once

#include "pdfhost/api/pd_model.h"

#include <type_traits>

// The platform's window and device-context handles (HWND, HDC), declared here so that the
// interface header does not depend on the platform's headers.
struct QbWindow;
struct QbDeviceContext;

namespace qbapi {

// Asked before drawing; true cancels (nothing is drawn).
using PDDrawCancelProc = ASBool (*)(void* clientData);

struct PDModelDrawTable {
    static constexpr const char* kName = "PDModel";
    static constexpr ASUns32 kVersion = 0x60000;

    PDModelTable v5;

    // Draws the page's contents (its annotations are not drawn) into displayContext, or into the
    // drawing surface of window when displayContext is null. matrix maps user space to device
    // pixels, y pointing down, origin at the target's top-left corner, exactly as given. Only the
    // device pixels covered by updateRect (user space; nullptr: the whole target) are touched:
    // they are painted white, then drawn. isDPS is ignored. Raises kBadParameter for a missing
    // target or matrix, kNoMemory, or kGeneral when the page cannot be drawn.
    void (*pageDrawContentsToWindow)(PDPage page, QbWindow* window, QbDeviceContext* displayContext,
                                     ASBool isDPS, const ASFixedMatrix* matrix,
                                     const ASFixedRect* updateRect, PDDrawCancelProc cancelProc,
                                     void* cancelProcClientData);
};

static_assert(std::is_standard_layout<PDModelDrawTable>::value,
              "a version 5 request is served from the start of this table");

} // namespace qbapi
