#include "render/pdf_bytes.h"

#include "core/translate.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFWriter.hh>

namespace qbhost {

PdfBytes FileSource(const DocState& state) {
    PdfBytes source;
    if (!state.modified)
        source.path = state.path;
    if (!state.modified && state.identity)
        source.identity = state.identity->text();
    return source;
}

PdfBytes SavedBytes(DocState& state) {
    state.tainted = true; // qpdf's writer settles some objects as it goes
    return Translate([&] {
        AllPages(state); // the writer goes through the whole tree
        QPDFWriter writer(*state.qpdf);
        writer.setOutputMemory();
        writer.setPreserveEncryption(false);
        // Streams go through as they are: MuPDF decodes them anyway.
        writer.setCompressStreams(false);
        writer.setDecodeLevel(qpdf_dl_none);
        writer.write();
        PdfBytes source;
        source.bytes = writer.getBufferSharedPointer();
        return source;
    });
}

} // namespace qbhost
