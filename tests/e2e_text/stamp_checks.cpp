/*
 * Builds small A4 test PDFs with qpdf and reads back what a stamping command left in them.
 * MakeTurnedPdf feeds MakePages a cycle of rotations. FillOpacities and FontNames open the file
 * into a caller-owned QPDF through Resources and read one resource dictionary of one page. Render
 * runs mutool for a greyscale PGM and parses it into Gray, InkIn measures the dark pixels of a
 * region, and PageText runs pdftotext. Each call rereads the file, so the checks can run in any
 * order after a stamp.
 */
#include "stamp_checks.h"

#include "testkit/testkit.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstdio>

namespace stampcheck {

// Each page gets an empty /Resources dictionary, so any font or graphics state found later was
// added by the command under test; pages are appended in vector order.
void MakePages(const std::string& path, const std::vector<PageSpec>& pages) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper doc(pdf);
    for (const PageSpec& wanted : pages) {
        QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Page /MediaBox [0 0 595 842] /Resources << >> /Rotate " +
            std::to_string(wanted.rotation) + " >>"));
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, wanted.content));
        doc.addPage(page, false);
    }
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
}

void MakeTurnedPdf(const std::string& path, int count) {
    std::vector<PageSpec> pages;
    for (int i = 0; i < count; ++i)
        pages.push_back({(i % 4) * 90, "0.8 g 0 0 4 4 re f\n"});
    MakePages(path, pages);
}

namespace {

// The QPDF comes from the caller because the returned handle belongs to it; pages.at throws for an
// index past the last page.
QPDFObjectHandle Resources(QPDF& pdf, const std::string& path, int pageIndex, const char* kind) {
    pdf.processFile(path.c_str());
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    return pages.at(static_cast<std::size_t>(pageIndex))
        .getAttribute("/Resources", false)
        .getKey(kind);
}

} // namespace

std::vector<double> FillOpacities(const std::string& path, int pageIndex) {
    QPDF pdf;
    QPDFObjectHandle states = Resources(pdf, path, pageIndex, "/ExtGState");
    std::vector<double> values;
    if (!states.isDictionary())
        return values;
    for (const std::string& key : states.getKeys()) {
        QPDFObjectHandle ca = states.getKey(key).getKey("/ca");
        if (ca.isNumber())
            values.push_back(ca.getNumericValue());
    }
    return values;
}

std::vector<std::string> FontNames(const std::string& path, int pageIndex) {
    QPDF pdf;
    QPDFObjectHandle fonts = Resources(pdf, path, pageIndex, "/Font");
    std::vector<std::string> names;
    if (!fonts.isDictionary())
        return names;
    for (const std::string& key : fonts.getKeys()) {
        QPDFObjectHandle base = fonts.getKey(key).getKey("/BaseFont");
        if (base.isName())
            names.push_back(base.getName());
    }
    return names;
}

bool Gray::ink(int x, int y) const {
    // Rows are width bytes long, one byte per pixel; values below 128 count as dark.
    return static_cast<unsigned char>(pixels[static_cast<std::size_t>(y) * width + x]) < 128;
}

Gray Render(const std::string& pdf, int page, int dpi) {
    std::string out = pdf + ".page" + std::to_string(page) + ".pgm";
    qbkit::ProcessResult r =
        qbkit::RunProcess({"mutool", "draw", "-q", "-r", std::to_string(dpi), "-c", "gray", "-o",
                           out, pdf, std::to_string(page)});
    Gray g;
    std::string bytes = r.status == 0 ? qbkit::ReadFile(out) : "";
    std::remove(out.c_str());
    int maxval = 0, consumed = 0;
    // A failed mutool run leaves bytes empty, so sscanf matches nothing and an empty 0 x 0 Gray
    // comes back.
    if (std::sscanf(bytes.c_str(), "P5 %d %d %d%n", &g.width, &g.height, &maxval, &consumed) != 3)
        return {};
    // %n stops right after maxval; the + 1 skips the single whitespace byte that ends a binary PGM
    // header.
    g.pixels = bytes.substr(static_cast<std::size_t>(consumed) + 1);
    if (g.pixels.size() < static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height))
        return {};
    return g;
}

Ink InkIn(const Gray& g, double x0, double y0, double x1, double y1) {
    Ink ink;
    // Fractions truncate to pixels and the upper bounds are exclusive: on a 595-pixel-wide render,
    // 0.25 to 0.75 covers columns 148 through 445.
    const int ax = static_cast<int>(x0 * g.width), bx = static_cast<int>(x1 * g.width);
    const int ay = static_cast<int>(y0 * g.height), by = static_cast<int>(y1 * g.height);
    for (int y = ay; y < by; ++y)
        for (int x = ax; x < bx; ++x)
            if (g.ink(x, y)) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
                ++ink.count;
            }
    if (!ink.any())
        return ink;
    // The second pass counts ink in the box's first and last quarter of rows: top 10 and bottom 29
    // give height 20 and quarter 5, so rows 10-14 feed top4 and rows 25-29 feed bottom4.
    const double quarter = ink.height() / 4.0;
    for (int y = ink.top; y <= ink.bottom; ++y)
        for (int x = ink.left; x <= ink.right; ++x)
            if (g.ink(x, y)) {
                ink.top4 += y < ink.top + quarter ? 1 : 0;
                ink.bottom4 += y > ink.bottom - quarter ? 1 : 0;
            }
    return ink;
}

std::string Hex(const std::string& text) {
    std::string out = "<";
    // Two hex digits plus snprintf's NUL; each byte becomes uppercase digits, so "PP" gives
    // "<5050>".
    char digits[3];
    for (unsigned char c : text) {
        std::snprintf(digits, sizeof digits, "%02X", c);
        out += digits;
    }
    return out + ">";
}

std::string PageText(const std::string& pdf, int page) {
    qbkit::ProcessResult r =
        qbkit::RunProcess({"pdftotext", "-enc", "UTF-8", "-f", std::to_string(page), "-l",
                           std::to_string(page), pdf, "-"});
    return r.status == 0 ? r.out : "";
}

} // namespace stampcheck
