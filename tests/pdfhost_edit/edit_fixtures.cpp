/*
 * Test helpers around a PDF content editor: qpdf builds PDFs from a ContentPdf layout and later
 * reads back a page's decoded content and resource dictionary, while shell commands run through
 * popen give qpdf --check results and pdftoppm renderings. PixelAt reads a pixel out of such a
 * rendering. Edit() fetches the three editing tables from the host on its first call and keeps
 * them in a function-local static; Atom and MakeMask go through the same host tables, so these
 * helpers need the host those tables come from.
 */
#include "edit_fixtures.h"

#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <sys/wait.h>

namespace qbtest {

using namespace qbapi;

void MakeContentPdf(const std::string& path, const ContentPdf& layout) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle resources = QPDFObjectHandle::parse(layout.resources);
    if (layout.withXObjects) {
        // The form paints a green 80-point square; the image stream holds exactly two bytes, one
        // per pixel of its 2x1 8-bit grey image.
        QPDFObjectHandle form = QPDFObjectHandle::newStream(&pdf, "0 1 0 rg 0 0 80 80 re f");
        form.replaceDict(
            QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] >>"));
        QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf, std::string("\x20\xc0", 2));
        image.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Image /Width 2 "
                                                  "/Height 1 /ColorSpace /DeviceGray "
                                                  "/BitsPerComponent 8 >>"));
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey("/Fm1", form);
        xobjects.replaceKey("/Im1", image);
        resources.replaceKey("/XObject", xobjects);
    }
    for (const std::string& content : layout.pages) {
        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 612 792]"));
        QPDFObjectHandle streams = QPDFObjectHandle::newArray();
        size_t from = 0;
        // Splits at each '\f': "a\fb" gives streams "a" and "b", text without '\f' gives one
        // stream (substr up to npos takes the rest), and a trailing '\f' gives an empty last
        // stream.
        for (;;) {
            size_t cut = content.find('\f', from);
            streams.appendItem(QPDFObjectHandle::newStream(&pdf, content.substr(from, cut - from)));
            if (cut == std::string::npos)
                break;
            from = cut + 1;
        }
        // A single stream is stored directly as /Contents, several as an array.
        page.replaceKey("/Contents",
                        streams.getArrayNItems() == 1 ? streams.getArrayItem(0) : streams);
        // Each page gets the same resources handle, or, when inherited, only the /Pages root has
        // them and pages carry no /Resources key.
        if (!layout.inheritResources)
            page.replaceKey("/Resources", resources);
        // The false argument appends, so pages keep the order of layout.pages.
        pdf.addPage(pdf.makeIndirectObject(page), false);
    }
    if (layout.inheritResources)
        pdf.getRoot().getKey("/Pages").replaceKey("/Resources", resources);
    QPDFWriter writer(pdf, path.c_str());
    // A static /ID makes the written file independent of when it was written.
    writer.setStaticID(true);
    writer.write();
}

const EditTables& Edit() {
    const Host& host = HostTables();
    // Initialised once on first use; each getTable result is dereferenced, so the tables must
    // exist in the host core.
    static const EditTables tables{*getTable<PDFEditReadTable>(host.core),
                                   *getTable<PDFEditWriteTable>(host.core),
                                   *getTable<PagePDEContentTable>(host.core)};
    return tables;
}

ASAtom Atom(const char* text) {
    return HostTables().core.atomFromString(text);
}

namespace {
// Loads the file into the caller's QPDF, which must outlive the returned handle; at() throws for
// an index past the last page.
QPDFObjectHandle pageOf(QPDF& pdf, const std::string& path, int index) {
    pdf.processFile(path.c_str());
    return QPDFPageDocumentHelper(pdf)
        .getAllPages()
        .at(static_cast<size_t>(index))
        .getObjectHandle();
}
} // namespace

std::string PageContentOf(const std::string& path, int pageIndex) {
    QPDF pdf;
    QPDFObjectHandle page = pageOf(pdf, path, pageIndex);
    std::string all;
    Pl_String sink("content", nullptr, all);
    // pipeContents decodes each content stream of the page and feeds them in order into `all`.
    QPDFPageObjectHelper(page).pipeContents(&sink);
    return all;
}

namespace {
// Direct and indirect objects alike, written out to a few levels.
std::string resolvedText(QPDFObjectHandle obj, int depth) {
    // Streams and anything deeper than six levels are unparsed as they stand (an indirect one as
    // its reference) rather than expanded.
    if (depth > 6 || obj.isStream())
        return obj.unparse();
    if (obj.isDictionary()) {
        std::string out = "<< ";
        for (const auto& [key, value] : obj.ditems())
            out += key + " " + resolvedText(value, depth + 1) + " ";
        return out + ">>";
    }
    if (obj.isArray()) {
        std::string out = "[ ";
        for (const auto& item : obj.aitems())
            out += resolvedText(item, depth + 1) + " ";
        return out + "]";
    }
    // Scalars and references to them come out with their resolved value.
    return obj.unparseResolved();
}
} // namespace

std::string PageResourcesOf(const std::string& path, int pageIndex) {
    QPDF pdf;
    QPDFObjectHandle page = pageOf(pdf, path, pageIndex);
    return resolvedText(page.getKey("/Resources"), 0);
}

namespace {
// Returns everything the command wrote to stdout; `status` is the exit code, or -1 when popen
// fails or the command did not exit normally.
std::string run(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        *status = -1;
        return out;
    }
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    int raw = ::pclose(pipe);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}
// Single-quote shell quoting: an embedded quote closes, escapes and reopens, so a'b becomes
// 'a'\''b'.
std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}
} // namespace

int QpdfCheck(const std::string& path) {
    int status = 0;
    // Output is discarded; only qpdf's exit status is returned.
    run("qpdf --check " + quoted(path) + " >/dev/null 2>&1", &status);
    return status;
}

std::string QpdfCheckReport(const std::string& path) {
    int status = 0;
    // Stderr is merged into the returned text and the exit status is ignored.
    return run("qpdf --check " + quoted(path) + " 2>&1", &status);
}

std::string RenderPage(const std::string& path, int pageIndex, int dpi) {
    int status = 0;
    // pdftoppm counts pages from 1, so index 0 renders with -f 1 -l 1.
    std::string page = std::to_string(pageIndex + 1);
    std::string out = run("pdftoppm -q -r " + std::to_string(dpi) + " -f " + page + " -l " + page +
                              " " + quoted(path) + " 2>/dev/null",
                          &status);
    return status == 0 ? out : std::string();
}

Rgb PixelAt(const std::string& ppm, int x, int y) {
    int width = 0, height = 0, maxval = 0, consumed = 0;
    // %n stores how many bytes the header text took; any parse failure or coordinate outside the
    // image gives {-1, -1, -1}.
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &maxval, &consumed) != 3 ||
        x < 0 || y < 0 || x >= width || y >= height)
        return {-1, -1, -1};
    // One whitespace byte follows the header, then three bytes per pixel row by row: for "P6 4 2
    // 255" consumed is 10, so pixel (1, 1) starts at 11 + 3 * (1 * 4 + 1) = 26.
    size_t at = static_cast<size_t>(consumed) + 1 + 3 * (static_cast<size_t>(y) * width + x);
    // Data too short to hold all three bytes of the pixel also gives {-1, -1, -1}.
    if (at + 2 >= ppm.size())
        return {-1, -1, -1};
    auto byte = [&](size_t i) { return static_cast<unsigned char>(ppm[i]); };
    return {byte(at), byte(at + 1), byte(at + 2)};
}

// Fill and stroke are white DeviceRGB, with line width, miter limit and flatness set so the writer
// emits the values seen in kMaskBytes.
PDEContainer MakeMask(const char* tag, int left, int bottom, int width, int height) {
    const EditTables& e = Edit();
    PDEColorSpace rgb = e.write.colorSpaceCreateFromName(Atom("DeviceRGB"));
    PDEGraphicState gs{};
    gs.size = sizeof gs;
    gs.fill.space = gs.stroke.space = rgb;
    for (int i = 0; i < 3; ++i)
        gs.fill.value[i] = gs.stroke.value[i] = kFixedOne;
    gs.lineWidth = kFixedOne;
    gs.miterLimit = fixedFromInt(10);
    gs.flatness = kFixedOne;
    gs.renderIntent = kNullAtom;
    PDEPath path = e.write.pathCreate();
    ASFixed data[] = {kPDERect, fixedFromInt(left), fixedFromInt(bottom), fixedFromInt(width),
                      fixedFromInt(height)};
    e.write.pathSetData(path, data, 5);
    e.write.pathSetPaintOp(path, kPDEFill);
    e.write.elementSetGState(path, &gs);
    PDEContent list = e.write.contentCreate();
    e.write.contentAddElem(list, kPDEAfterLast, path);
    PDEContainer container = e.write.containerCreate(Atom(tag), nullptr, false);
    e.write.containerSetContent(container, list);
    // Drops this function's own references to the list, path and colour space once the container
    // holds the content; only the container goes back to the caller.
    e.write.release(list);
    e.write.release(path);
    e.write.release(rgb);
    return container;
}

} // namespace qbtest
