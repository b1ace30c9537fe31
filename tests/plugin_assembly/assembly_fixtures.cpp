/*
 * Builds small labelled PDFs with qpdf and reads back facts about the PDFs that the assembly
 * commands produced. It reads them either by parsing with qpdf or by running pdftotext, mutool,
 * pdfinfo and qpdf as child processes. MakeSource chains NewPage, AddOutlines and AddThread on one
 * in-memory document before writing it once. Each reader opens its file anew on every call, and
 * the readers share no state. Bookmarks and ThreadBeadPages both map destination pages to
 * positions through PageIndex, and both stop a linked-list walk at the first object already
 * visited, so a cyclic list ends instead of looping.
 */
#include "assembly_fixtures.h"

#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <map>
#include <set>
#include <sstream>

namespace qbassembly {
namespace {

QPDFObjectHandle Name(const std::string& name) {
    return QPDFObjectHandle::newName(name);
}

// Each page carries its own Helvetica font resource under /F1 so its content can show the label.
// The content fills a 60-point square spanning x 0..60 and y 240..300, which is the top-left
// corner of the 200 x 300 media box because PDF y grows upward, then draws the label starting at
// (70, 140).
QPDFObjectHandle NewPage(QPDF& pdf, const std::string& label) {
    QPDFObjectHandle font = QPDFObjectHandle::newDictionary();
    font.replaceKey("/Type", Name("/Font"));
    font.replaceKey("/Subtype", Name("/Type1"));
    font.replaceKey("/BaseFont", Name("/Helvetica"));
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", font);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", Name("/Page"));
    page.replaceKey("/MediaBox",
                    QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 200, 300)));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents",
                    QPDFObjectHandle::newStream(&pdf, "0 g 0 240 60 60 re f BT /F1 14 Tf 70 140 "
                                                      "Td (" +
                                                          label + ") Tj ET\n"));
    // Made indirect so outline destinations, beads and PageIndex can refer to the page by object
    // and generation number.
    return pdf.makeIndirectObject(page);
}

// Links one top-level outline item per page, in page order: /First names the first item, each
// later item gets /Prev to its predecessor while the predecessor gets /Next to it, and /Last names
// the final one. Titles count from 1, so label "a" over three pages gives a-1, a-2 and a-3, each
// jumping to its page fitted to the window.
void AddOutlines(QPDF& pdf, const std::vector<QPDFObjectHandle>& pages, const std::string& label) {
    QPDFObjectHandle outlines = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    outlines.replaceKey("/Type", Name("/Outlines"));
    QPDFObjectHandle previous;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        QPDFObjectHandle item = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        item.replaceKey("/Title", QPDFObjectHandle::newString(label + "-" + std::to_string(i + 1)));
        item.replaceKey("/Parent", outlines);
        QPDFObjectHandle dest = QPDFObjectHandle::newArray();
        dest.appendItem(pages[i]);
        dest.appendItem(Name("/Fit"));
        item.replaceKey("/Dest", dest);
        if (i == 0)
            outlines.replaceKey("/First", item);
        else {
            previous.replaceKey("/Next", item);
            item.replaceKey("/Prev", previous);
        }
        previous = item;
    }
    outlines.replaceKey("/Last", previous);
    // The count equals the number of top-level items, one per page.
    outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(long(pages.size())));
    pdf.getRoot().replaceKey("/Outlines", outlines);
}

// Builds one article thread with one bead per page, each covering the page less a 10-point border,
// and records each bead in its own page's /B array. The beads form a ring: with three beads, bead
// 0 has /N 1 and /V 2, and bead 2 has /N 0 and /V 1.
void AddThread(QPDF& pdf, const std::vector<QPDFObjectHandle>& pages) {
    QPDFObjectHandle thread = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    thread.replaceKey("/Type", Name("/Thread"));
    std::vector<QPDFObjectHandle> beads;
    for (const QPDFObjectHandle& page : pages) {
        QPDFObjectHandle bead = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        bead.replaceKey("/Type", Name("/Bead"));
        bead.replaceKey("/T", thread);
        bead.replaceKey("/P", page);
        bead.replaceKey("/R",
                        QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(10, 10, 190, 290)));
        QPDFObjectHandle pageBeads = QPDFObjectHandle::newArray();
        pageBeads.appendItem(bead);
        // The page is a const reference, so a copied handle is used; qpdf handles share the
        // underlying object, so the key still lands on the page in the document.
        QPDFObjectHandle(page).replaceKey("/B", pageBeads);
        beads.push_back(bead);
    }
    for (std::size_t i = 0; i < beads.size(); ++i) {
        beads[i].replaceKey("/N", beads[(i + 1) % beads.size()]);
        // Adding the size before subtracting keeps the unsigned index from wrapping below zero
        // when i is 0.
        beads[i].replaceKey("/V", beads[(i + beads.size() - 1) % beads.size()]);
    }
    // /F names the first bead, which is where ThreadBeadPages starts walking /N.
    thread.replaceKey("/F", beads[0]);
    QPDFObjectHandle threads = QPDFObjectHandle::newArray();
    threads.appendItem(thread);
    pdf.getRoot().replaceKey("/Threads", threads);
}

// Matches by object and generation number, so a direct object, or a page not in the page tree,
// yields -1.
int PageIndex(QPDF& pdf, QPDFObjectHandle page) {
    const auto& pages = pdf.getAllPages();
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (page.isIndirect() && pages[i].getObjGen() == page.getObjGen())
            return static_cast<int>(i);
    return -1;
}

// Only standard output is kept; the exit status is not looked at.
std::string Run(const std::vector<std::string>& argv) {
    return qbkit::RunProcess(argv).out;
}

} // namespace

// Pages are added in order, so page k shows "<label>-k". Info entries become string values under
// slash-prefixed keys, so {"Title", "X"} is stored as /Title (X). A static ID keeps the trailer
// /ID fixed between runs, object streams are turned off, and the header carries the version the
// source asks for.
void MakeSource(const std::string& path, const Source& source) {
    QPDF pdf;
    pdf.emptyPDF();
    std::vector<QPDFObjectHandle> pages;
    for (int k = 1; k <= source.pages; ++k) {
        pages.push_back(NewPage(pdf, source.label + "-" + std::to_string(k)));
        pdf.addPage(pages.back(), false);
    }
    if (source.outlines)
        AddOutlines(pdf, pages, source.label);
    if (source.threads)
        AddThread(pdf, pages);
    if (!source.info.empty()) {
        QPDFObjectHandle dict = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        for (const auto& entry : source.info)
            dict.replaceKey("/" + entry.first, QPDFObjectHandle::newString(entry.second));
        pdf.getTrailer().replaceKey("/Info", dict);
    }
    QPDFWriter writer(pdf, path.c_str());
    writer.setStaticID(true);
    writer.setObjectStreamMode(qpdf_o_disable);
    writer.forcePDFVersion(source.version);
    writer.write();
}

// Splits the pdftotext output at form feeds, one chunk per page, and keeps the first
// whitespace-separated word of each chunk; a page with no text gives an empty string.
std::vector<std::string> Labels(const std::string& path) {
    std::string text = Run({"pdftotext", "-q", path, "-"});
    std::vector<std::string> labels;
    std::istringstream pages(text);
    for (std::string page; std::getline(pages, page, '\f');) {
        std::istringstream words(page);
        std::string word;
        words >> word;
        labels.push_back(word);
    }
    return labels;
}

std::vector<PageFacts> Pages(const std::string& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    std::vector<PageFacts> facts;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        PageFacts f;
        // Read through qpdf's page attribute lookup; a missing or non-integer value counts as 0.
        QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
        f.rotate = rotate.isInteger() ? rotate.getIntValueAsInt() : 0;
        // Width and height are plain differences of the box corners, so [0 0 200 300] gives 200 by
        // 300 whatever /Rotate says.
        QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
        f.width = box.urx - box.llx;
        f.height = box.ury - box.lly;
        std::string content;
        Pl_String sink("content", nullptr, content);
        // The page's content streams are gathered into one string before the marker is searched
        // for.
        page.pipeContents(&sink);
        f.blankMarker = content.find("/Korv_BP_WHITEPAGE BMC") != std::string::npos;
        facts.push_back(f);
    }
    return facts;
}

// Renders one page, numbered as mutool takes it, to a greyscale PGM at 36 dpi beside the PDF, then
// tests one pixel 5% in from each corner in the order TL, TR, BR, BL. Several dark corners are
// concatenated, for example "TLBR".
std::string DarkCorner(const std::string& path, int page) {
    std::string pgm = path + "." + std::to_string(page) + ".pgm";
    qbkit::RunProcess(
        {"mutool", "draw", "-q", "-F", "pgm", "-r", "36", "-o", pgm, path, std::to_string(page)});
    std::string data = qbkit::ReadFile(pgm);
    std::istringstream in(data);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    // Skips the single whitespace byte that ends the header, so tellg points at the first pixel.
    in.get();
    std::size_t offset = static_cast<std::size_t>(in.tellg());
    // Only a binary greyscale image whose whole raster is present is read, at one byte per pixel;
    // anything else gives "bad render" instead of a corner string.
    if (magic != "P5" || width <= 0 || height <= 0 ||
        data.size() < offset + std::size_t(width) * std::size_t(height))
        return "bad render";
    auto dark = [&](double fx, double fy) {
        // For a 100 by 150 raster, fx 0.95 and fy 0.05 probe x 95 and y 7; a byte value below 64
        // counts as dark.
        int x = int(fx * width), y = int(fy * height);
        return static_cast<unsigned char>(data[offset + std::size_t(y) * width + x]) < 64;
    };
    // Probes 1/20 of the way in from each corner.
    const std::pair<const char*, std::pair<double, double>> corners[] = {
        {"TL", {0.05, 0.05}}, {"TR", {0.95, 0.05}}, {"BR", {0.95, 0.95}}, {"BL", {0.05, 0.95}}};
    std::string found;
    for (const auto& corner : corners)
        if (dark(corner.second.first, corner.second.second))
            found += corner.first;
    return found;
}

// Takes the first line that starts with "<key>:" and returns the rest after skipping spaces, so
// "Title:   Report" with key "Title" gives "Report".
std::string PdfInfo(const std::string& path, const std::string& key) {
    std::istringstream lines(Run({"pdfinfo", path}));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + ":", 0) == 0) {
            std::size_t value = line.find_first_not_of(' ', key.size() + 1);
            return value == std::string::npos ? "" : line.substr(value);
        }
    return "";
}

bool QpdfChecks(const std::string& path) {
    return qbkit::RunProcess({"qpdf", "--check", path}).status == 0;
}

// Walks only the top-level items, from /First along /Next, so nested children are not listed. The
// seen set ends the walk at a repeated item, and an item whose /Dest is not a non-empty array gets
// -1.
std::vector<std::pair<std::string, int>> Bookmarks(const std::string& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    std::vector<std::pair<std::string, int>> marks;
    QPDFObjectHandle outlines = pdf.getRoot().getKey("/Outlines");
    std::set<QPDFObjGen> seen;
    for (QPDFObjectHandle item = outlines.isDictionary() ? outlines.getKey("/First")
                                                         : QPDFObjectHandle::newNull();
         item.isDictionary() && seen.insert(item.getObjGen()).second; item = item.getKey("/Next")) {
        QPDFObjectHandle dest = item.getKey("/Dest");
        int index =
            dest.isArray() && dest.getArrayNItems() > 0 ? PageIndex(pdf, dest.getArrayItem(0)) : -1;
        marks.emplace_back(item.getKey("/Title").getUTF8Value(), index);
    }
    return marks;
}

// Follows each thread from its /F bead along /N until a bead repeats, so a three-bead ring yields
// three indices. Indices from separate threads are appended in /Threads order, and a missing or
// non-array /Threads gives an empty list.
std::vector<int> ThreadBeadPages(const std::string& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    std::vector<int> pages;
    QPDFObjectHandle threads = pdf.getRoot().getKey("/Threads");
    if (!threads.isArray())
        return pages;
    for (QPDFObjectHandle thread : threads.aitems()) {
        QPDFObjectHandle first = thread.getKey("/F");
        std::set<QPDFObjGen> seen;
        for (QPDFObjectHandle bead = first;
             bead.isDictionary() && seen.insert(bead.getObjGen()).second; bead = bead.getKey("/N"))
            pages.push_back(PageIndex(pdf, bead.getKey("/P")));
    }
    return pages;
}

} // namespace qbassembly
