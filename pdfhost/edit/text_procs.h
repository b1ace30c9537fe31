// The text entries of the element tables.
#pragma once

#include "pdfhost/api/pde_text.h"

namespace qbhost::edit {

struct TextProcs {
    qbapi::PDETextCreateProc textCreate;
    qbapi::PDETextAddProc textAdd;
    qbapi::PDETextGetNumRunsProc textGetNumRuns;
    qbapi::PDETextRunGetMatrixProc textRunGetMatrix;
    qbapi::PDETextRunSetMatrixProc textRunSetMatrix;
    qbapi::PDETextRunGetBBoxProc textRunGetBBox;
    qbapi::PDETextRunGetTextProc textRunGetText;
    qbapi::PDETextRunGetFontProc textRunGetFont;
};

// Each entry traps qpdf trouble and raises host errors, as every table entry does.
const TextProcs& TextProcsInstance();

} // namespace qbhost::edit
