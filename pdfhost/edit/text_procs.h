// The text entries of the element tables.
#pragma once

#include "pdfhost/api/pdf_edit.h"

namespace qbhost::edit {

// Fill the text entries of the tables by name; each traps qpdf trouble and raises host errors,
// as every table entry does.
void SetTextReadEntries(qbapi::PDFEditReadTable& table);
void SetTextWriteEntries(qbapi::PDFEditWriteTable& table);

} // namespace qbhost::edit
