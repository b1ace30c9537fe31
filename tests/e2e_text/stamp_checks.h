// What the text stamp tests look at: small PDFs with turned pages, their resources read with
// qpdf, pages rendered with mutool as grey pixels, the ink on them, and the extracted text.
#pragma once

#include <string>
#include <vector>

namespace stampcheck {

// An A4 page (595 x 842 points) turned by `rotation`, with `content` as its content stream.
struct PageSpec {
    int rotation = 0;
    std::string content;
};
void MakePages(const std::string& path, const std::vector<PageSpec>& pages);
// `count` A4 pages turned 0, 90, 180, 270, 0, ... with a little grey square in a corner.
void MakeTurnedPdf(const std::string& path, int count);

// The /ca values of the page's /ExtGState resources, in name order.
std::vector<double> FillOpacities(const std::string& path, int pageIndex);
// The /BaseFont names of the page's fonts.
std::vector<std::string> FontNames(const std::string& path, int pageIndex);

struct Gray {
    int width = 0, height = 0;
    std::string pixels;
    bool ink(int x, int y) const;
};
// Page `page` (from 1) as mutool draws it, as the viewer shows it (its rotation applied).
Gray Render(const std::string& pdf, int page, int dpi = 72);

// The bounding box of the dark pixels inside [x0, x1) x [y0, y1) (fractions of the page),
// and the ink in the box's top and bottom quarters (an F reads upright when its top has more).
struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    long count = 0, top4 = 0, bottom4 = 0;
    bool any() const { return count > 0; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};
Ink InkIn(const Gray& g, double x0, double y0, double x1, double y1);

// A text as the host writes it into content streams: a hex string, "<2D312D>" for "-1-".
std::string Hex(const std::string& text);

// pdftotext of one page (from 1), in UTF-8.
std::string PageText(const std::string& pdf, int page);

} // namespace stampcheck
