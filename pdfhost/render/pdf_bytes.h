// What MuPDF is handed for a host document.
#pragma once

#include "model/document.h"

#include <memory>
#include <string>

class Buffer;

namespace qbhost {

// The file itself while the document is as it was read; otherwise the bytes a save would write.
struct PdfBytes {
    std::string path;              // set: read this file
    std::string identity;          // with path: the file's identity as the host read it
    std::shared_ptr<Buffer> bytes; // set: these bytes
};

PdfBytes FileSource(const DocState& state);
// The document written to memory as qpdf would save it (encryption dropped: only MuPDF reads it).
PdfBytes SavedBytes(DocState& state);

} // namespace qbhost
