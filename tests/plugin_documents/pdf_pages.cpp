/*
 * Writes small test PDFs with qpdf from `PageSpec` lists and reads values out of the little-endian
 * DIBs that the commands return. `WritePdf` builds each page dictionary as text, parses it,
 * attaches the content stream and appends the pages in list order. `CornerSquares` produces
 * content for `WritePdf`, and `DibPixel` locates pixels through `DibInt32`.
 */
#include "pdf_pages.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace qbdocs {

void WritePdf(const std::string& path, const std::vector<PageSpec>& pages) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper helper(pdf);
    for (const PageSpec& layout : pages) {
        // The box strings are pasted in verbatim, so each must be four PDF numbers.
        std::string dict = "<< /Type /Page /MediaBox [" + layout.mediaBox + "]";
        if (!layout.cropBox.empty())
            dict += " /CropBox [" + layout.cropBox + "]";
        dict += " /Rotate " + std::to_string(layout.rotate) + " /Resources << >> >>";
        QPDFObjectHandle page = QPDFObjectHandle::parse(dict);
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, layout.content));
        // Passing `false` appends the page after those already added, which keeps the list order.
        helper.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    }
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
}

// With side 50, the squares start at (0, 0), (0, 742), (562, 0) and (562, 742).
std::string CornerSquares(int side) {
    std::string s = std::to_string(side);
    std::string w = std::to_string(612 - side), h = std::to_string(792 - side);
    return "0 g 0 0 " + s + " " + s + " re f 0 " + h + " " + s + " " + s + " re f " + w + " 0 " +
           s + " " + s + " re f " + w + " " + h + " " + s + " " + s + " re f";
}

int32_t DibInt32(const uint8_t* at) {
    return int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 |
                   uint32_t(at[3]) << 24);
}

const uint8_t* DibPixel(const uint8_t* dib, int x, int y) {
    int32_t width = DibInt32(dib + 4), height = DibInt32(dib + 8);
    std::size_t stride = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
    // Rows are stored bottom-up and padded to four bytes, so row y from the top starts at (height
    // − 1 − y) × stride after the 40-byte header.
    return dib + 40 + std::size_t(height - 1 - y) * stride + std::size_t(x) * 3;
}

} // namespace qbdocs
