// Text elements of page content: runs of host code page text, each with its font, graphics
// state, text state and text matrix. Entries of the "PDFEditRead" and "PDFEditWrite" tables.
#pragma once

#include "pdfhost/api/pd_sys_font.h"
#include "pdfhost/api/types.h"

namespace qbapi {

// As in pdf_edit.h, which includes this header for its tables.
struct PDEObjectRec;
using PDEObject = PDEObjectRec*;
struct PDEGraphicState;
using PDEText = PDEObject;

// Text state of a run; fields are written when marked set or not the PDF default.
constexpr ASUns32 kPDERenderModeSet = 0x1;
constexpr ASUns32 kPDECharSpacingSet = 0x2;
constexpr ASUns32 kPDEWordSpacingSet = 0x4;
constexpr ASUns32 kPDEHScaleSet = 0x8;
constexpr ASUns32 kPDETextRiseSet = 0x10;

struct PDETextState {
    ASUns32 size;        // sizeof(PDETextState)
    ASInt32 renderMode;  // 0 fill (the default) .. 7
    ASFixed charSpacing; // unscaled text space units
    ASFixed wordSpacing;
    ASFixed hScale; // 100 is normal; 0 reads as 100
    ASFixed textRise;
    ASUns32 wasSetFlags;
};

// textAdd flags: the text is one run (the only kind built here).
constexpr ASUns32 kPDETextRun = 0x1;

// A new, empty text element.
using PDETextCreateProc = PDEText (*)();
// Inserts a run before run index (0: first; at or past the count: last). The text is host code
// page bytes; textMatrix carries the size (the font is drawn at size 1). gstate and tstate may
// be null (defaults); strokeMatrix must be null. The element holds the font.
using PDETextAddProc = void (*)(PDEText text, ASUns32 flags, ASInt32 index, const char* bytes,
                                ASInt32 length, PDEFont font, const PDEGraphicState* gstate,
                                ASUns32 gstateSize, const PDETextState* tstate, ASUns32 tstateSize,
                                const ASFixedMatrix* textMatrix, const ASFixedMatrix* strokeMatrix);
using PDETextGetNumRunsProc = ASInt32 (*)(PDEText text);
// Raise kCosBadIndex for a run outside 0 .. count - 1.
using PDETextRunGetMatrixProc = void (*)(PDEText text, ASInt32 run, ASFixedMatrix* matrix);
using PDETextRunSetMatrixProc = void (*)(PDEText text, ASInt32 run, const ASFixedMatrix* matrix);
// The box in user space that the run's glyphs occupy: advance widths across, the font's
// descent to ascent up, through the text matrix.
using PDETextRunGetBBoxProc = void (*)(PDEText text, ASInt32 run, ASFixedRect* box);
// Copies up to size bytes of the run's host text into buffer and returns the full length.
using PDETextRunGetTextProc = ASInt32 (*)(PDEText text, ASInt32 run, char* buffer, ASInt32 size);
// Borrowed; the element holds it.
using PDETextRunGetFontProc = PDEFont (*)(PDEText text, ASInt32 run);

} // namespace qbapi
