// Page drawing: content lands where the page matrix says (against mutool draw of the same page),
// clipped to the update rectangle, on white paper, from the document as the host holds it.
#include "render_support.h"

#include "model/document.h"
#include "render/page_draw.h"
#include "support/host_settings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace qbapi;
using namespace qbrender;

const char* kContent = "0 0 0 rg 60 650 120 40 re f\n"
                       "1 0 0 rg 300 100 30 200 re f\n"
                       "0 0 1 rg 400 500 80 80 re f\n"
                       "0 g 3 w 50 50 m 500 720 l S\n"
                       "BT /F1 36 Tf 80 400 Td (Ag) Tj ET\n";

ASFixed Fix(double v) {
    return static_cast<ASFixed>(std::lround(v * 65536));
}

// The page matrix in its zoom form: the crop box's top-left corner, as the rotated page is seen,
// at the origin, z device pixels per point.
ASFixedMatrix ZoomMatrix(const ASFixedRect& box, int rotate, double z) {
    ASFixed s = ASFixed(std::trunc(z * 65536));
    ASFixed sL = ASFixed(std::trunc(box.left * z)), sB = ASFixed(std::trunc(box.bottom * z));
    ASFixed sR = sL + ASFixed(std::trunc((box.right - box.left) * z));
    ASFixed sT = sB + ASFixed(std::trunc((box.top - box.bottom) * z));
    switch (rotate) {
    case 90:
        return {0, s, s, 0, -sB, -sL};
    case 180:
        return {-s, 0, 0, s, sR, -sB};
    case 270:
        return {0, -s, -s, 0, sT, sR};
    default:
        return {s, 0, 0, -s, -sL, sT};
    }
}

// Opens a file, hands out its first page, and closes both at the end.
struct OpenPage {
    explicit OpenPage(const std::string& path, int index = 0)
        : host(HostTables()), doc(Open(path)), page(host.model.docAcquirePage(doc, index)) {}
    ~OpenPage() {
        host.model.pageRelease(page);
        host.model.docClose(doc);
    }
    void draw(const Target& target, const ASFixedMatrix& m, const ASFixedRect* update) const {
        host.draw.pageDrawContentsToWindow(page, nullptr, target.dc, false, &m, update, nullptr,
                                           nullptr);
    }
    const Host& host;
    PDDoc doc;
    PDPage page;
};

struct GeometryCase {
    int rotate;
    double zoom;
    int dpi;
};

void PrintTo(const GeometryCase& c, std::ostream* os) {
    *os << "rotate " << c.rotate << " zoom " << c.zoom;
}

class PageGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(PageGeometry, ContentLandsWhereMutoolDrawPutsIt) {
    const GeometryCase c = GetParam();
    TempDir dir;
    std::string pdf = dir.file("page.pdf");
    WritePdf(pdf, {{"0 0 612 792", "20 30 520 730", c.rotate, kContent}});
    Picture reference = MutoolDraw(pdf, 1, c.dpi);
    ASSERT_GT(reference.width, 0) << "mutool draw failed";

    ASFixedRect crop{Fix(20), Fix(730), Fix(520), Fix(30)};
    int w = int(500 * c.zoom), h = int(700 * c.zoom);
    if (c.rotate % 180)
        std::swap(w, h);
    ASSERT_EQ(reference.width, w);
    ASSERT_EQ(reference.height, h);

    OpenPage open(pdf);
    Target target(w, h, 0x5A);
    ASFixedMatrix m = ZoomMatrix(crop, c.rotate, c.zoom);
    open.draw(target, m, &crop);
    Picture ours = target.picture();

    EXPECT_GT(InkPixels(ours), 500 * c.zoom * c.zoom);
    // Every pixel matches one of the reference's within one pixel, both ways round.
    EXPECT_LE(WorstNeighbourDifference(ours, reference, 1), 40);
    EXPECT_LE(WorstNeighbourDifference(reference, ours, 1), 40);
}

INSTANTIATE_TEST_SUITE_P(Rotations, PageGeometry,
                         ::testing::Values(GeometryCase{0, 1.0, 72}, GeometryCase{90, 1.0, 72},
                                           GeometryCase{180, 1.0, 72}, GeometryCase{270, 1.0, 72},
                                           GeometryCase{0, 0.5, 36}, GeometryCase{90, 0.5, 36},
                                           GeometryCase{180, 0.5, 36}, GeometryCase{270, 0.5, 36},
                                           GeometryCase{90, 2.0, 144}));

// A shifted matrix moves the picture: the comparison above would catch a misplaced page.
TEST(PageGeometry, OffsetMatrixShiftsTheContent) {
    TempDir dir;
    std::string pdf = dir.file("page.pdf");
    WritePdf(pdf, {{"0 0 612 792", "", 0, "0 g 100 600 50 50 re f"}});
    OpenPage open(pdf);
    Target target(300, 300, 0x5A);
    ASFixedMatrix m{Fix(1), 0, 0, Fix(-1), Fix(-90 + 7), Fix(700 - 11)};
    open.draw(target, m, nullptr);
    Picture p = target.picture();
    // User (100, 650) lands at device (17, 39): the square spans x 17..66, y 39..88.
    EXPECT_EQ(p.at(17, 39)[0], 0);
    EXPECT_EQ(p.at(66, 88)[0], 0);
    EXPECT_EQ(p.at(16, 39)[0], 255);
    EXPECT_EQ(p.at(17, 38)[0], 255);
    EXPECT_EQ(p.at(67, 88)[0], 255);
    EXPECT_EQ(p.at(66, 89)[0], 255);
}

struct ClipCase {
    int rotate;
    int x0, y0, x1, y1; // expected device rectangle of the update rectangle
};

void PrintTo(const ClipCase& c, std::ostream* os) {
    *os << "rotate " << c.rotate;
}

class UpdateRect : public ::testing::TestWithParam<ClipCase> {};

// Inside the update rectangle's device area the page is drawn; outside, nothing is touched.
TEST_P(UpdateRect, OnlyTheUpdateAreaIsWritten) {
    const ClipCase c = GetParam();
    TempDir dir;
    std::string pdf = dir.file("black.pdf");
    WritePdf(pdf, {{"0 0 612 792", "", c.rotate, "0 g 0 0 612 792 re f"}});
    OpenPage open(pdf);
    ASFixedRect media{0, Fix(792), Fix(612), 0};
    ASFixedMatrix m = ZoomMatrix(media, c.rotate, 1.0);
    int w = c.rotate % 180 ? 792 : 612, h = c.rotate % 180 ? 612 : 792;
    Target target(w, h, 0x5A);
    ASFixedRect update{Fix(100), Fix(500), Fix(300), Fix(200)};
    open.draw(target, m, &update);
    Picture p = target.picture();
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
            wrong += p.at(x, y)[1] != (inside ? 0 : 0x5A);
        }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Rotations, UpdateRect,
                         ::testing::Values(ClipCase{0, 100, 292, 300, 592},
                                           ClipCase{90, 200, 100, 500, 300},
                                           ClipCase{180, 312, 200, 512, 500},
                                           ClipCase{270, 292, 312, 592, 512}));

// The host paints the paper white first: a target nobody filled shows no black around the ink.
TEST(PageDrawing, PaperIsWhiteWhereThePagePaintsNothing) {
    TempDir dir;
    std::string pdf = dir.file("page.pdf");
    WritePdf(pdf, {{"0 0 200 100", "", 0, "1 0 0 rg 10 10 20 20 re f"}});
    OpenPage open(pdf);
    Target target(200, 100, 0x00);
    ASFixedMatrix m{Fix(1), 0, 0, Fix(-1), 0, Fix(100)};
    open.draw(target, m, nullptr);
    Picture p = target.picture();
    int red = 0, white = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            const uint8_t* px = p.at(x, y);
            red += px[0] == 255 && px[1] == 0 && px[2] == 0;
            white += px[0] == 255 && px[1] == 255 && px[2] == 255;
        }
    EXPECT_EQ(red, 400);
    EXPECT_EQ(white, 200 * 100 - 400);
}

// A document changed in memory is drawn as it stands in memory, not as the file on disk.
TEST(PageDrawing, DrawsTheDocumentAsChangedInMemory) {
    TempDir dir;
    std::string pdf = dir.file("page.pdf");
    WritePdf(pdf, {{"0 0 200 100", "", 0, "0 g 10 10 20 20 re f"}});
    OpenPage open(pdf);
    ASFixedMatrix m{Fix(1), 0, 0, Fix(-1), 0, Fix(100)};
    Target before(200, 100, 0);
    open.draw(before, m, nullptr);
    EXPECT_EQ(before.picture().at(15, 85)[0], 0);

    QPDF& qpdf = *open.doc->state->qpdf;
    open.page->page.replaceKey("/Contents",
                               QPDFObjectHandle::newStream(&qpdf, "0 g 150 60 20 20 re f"));
    open.host.model.docSetModified(open.doc, true);
    Target after(200, 100, 0);
    open.draw(after, m, nullptr);
    Picture p = after.picture();
    EXPECT_EQ(p.at(15, 85)[0], 255);
    EXPECT_EQ(p.at(155, 35)[0], 0);

    // A rotation set through the host is drawn too (the matrix stays the caller's).
    open.host.model.pageSetRotate(open.page, 90);
    Target rotated(200, 100, 0);
    open.draw(rotated, m, nullptr);
    EXPECT_EQ(rotated.picture().at(155, 35)[0], 0);
}

// One page of a sound tree is found, numbered and drawn without reading the whole tree: MuPDF is
// given the index the page was found at.
TEST(PageDrawing, DrawsOnePageWithoutReadingTheWholeTree) {
    TempDir dir;
    std::string pdf = dir.file("pages.pdf");
    WritePdf(pdf, {{"0 0 200 100", "", 0, "0 g 10 10 20 20 re f"},
                   {"0 0 200 100", "", 0, "0 g 60 10 20 20 re f"},
                   {"0 0 200 100", "", 0, "0 g 110 10 20 20 re f"}});
    OpenPage open(pdf, 2);
    ASFixedMatrix m{Fix(1), 0, 0, Fix(-1), 0, Fix(100)};
    Target target(200, 100, 0x5A);
    open.draw(target, m, nullptr);
    Picture p = target.picture();
    EXPECT_EQ(p.at(115, 85)[0], 0);
    EXPECT_EQ(p.at(15, 85)[0], 255);
    EXPECT_EQ(p.at(65, 85)[0], 255);
    EXPECT_FALSE(open.doc->state->treeRead);
}

// The renderer keeps as many documents open as the host's settings say ([Cache]).
TEST(PageDrawing, RendererKeepsTheDocumentsTheSettingsAllow) {
    TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back(dir.file("page" + std::to_string(i) + ".pdf"));
        WritePdf(files.back(), {{"0 0 200 100", "", 0, "0 g 10 10 20 20 re f"}});
    }
    std::string settings = dir.file("qbhost.ini"), before = qbhost::HostSettingsPath();
    qbhost::SetHostSettingsPath(settings);
    ASFixedMatrix m{Fix(1), 0, 0, Fix(-1), 0, Fix(100)};
    for (int allowed : {1, 0, 3}) {
        qbtestsupport::WriteFile(settings,
                                 "[Cache]\nRenderedDocuments=" + std::to_string(allowed) + "\n");
        qbhost::ApplyCacheSettings();
        for (const std::string& file : files) {
            OpenPage open(file);
            Target target(200, 100, 0);
            open.draw(target, m, nullptr);
            EXPECT_EQ(target.picture().at(15, 85)[0], 0);
        }
        EXPECT_EQ(qbhost::RenderedDocumentsKept(), allowed);
    }
    qbtestsupport::WriteFile(settings, "[Cache]\n"); // the defaults again
    qbhost::ApplyCacheSettings();
    qbhost::SetHostSettingsPath(before);
    qbhost::ClearDocumentCaches();
}

} // namespace
