// Helpers for the content editing tests: PDFs with given page contents, the editing tables,
// page streams, rendering.
#pragma once

#include "fixtures.h"

#include <string>
#include <vector>

namespace qbtest {

struct ContentPdf {
    // One entry per page; each page's content split into streams at '\f' characters.
    std::vector<std::string> pages;
    std::string resources = "<< >>"; // the pages' resources (parsed by qpdf)
    bool inheritResources = false;   // put them on the page tree instead
    bool withXObjects = false;       // resources /Fm1 (a form) and /Im1 (a 2x1 grey image)
};
void MakeContentPdf(const std::string& path, const ContentPdf& layout);

struct EditTables {
    const qbapi::PDFEditReadTable& read;
    const qbapi::PDFEditWriteTable& write;
    const qbapi::PagePDEContentTable& page;
};
const EditTables& Edit();
qbapi::ASAtom Atom(const char* text);

// The decoded bytes of all content streams of a page of the file, read with qpdf.
std::string PageContentOf(const std::string& path, int pageIndex);
// The page's resource dictionary, unparsed, read with qpdf.
std::string PageResourcesOf(const std::string& path, int pageIndex);
// Exit status of qpdf --check.
int QpdfCheck(const std::string& path);
// What qpdf --check says, for failure messages.
std::string QpdfCheckReport(const std::string& path);
// The page rendered by pdftoppm as a PPM at dpi; empty when pdftoppm fails.
std::string RenderPage(const std::string& path, int pageIndex, int dpi);
// RGB of pixel (x, y) of a binary PPM, y from the top.
struct Rgb {
    int r, g, b;
};
Rgb PixelAt(const std::string& ppm, int x, int y);

// A white filled rectangle (left, bottom, width, height in points) in a container with tag,
// as a plug-in builds a mask; the caller releases the container.
qbapi::PDEContainer MakeMask(const char* tag, int left, int bottom, int width, int height);

} // namespace qbtest
