// BuildTextStamp on pages turned every way: the text must read upright at the band and edge
// asked, as a viewer shows the page.
#include "command_fixture.h"

#include "host/host_services.h"
#include "stamping/stamp_fonts.h"
#include "stamping/text_stamp.h"

#include "platform/code_page.h"

#include <cstring>

using namespace qbapi;
using namespace qbsupport;
using namespace qbtest;

namespace {

// An 8-bit grey image stored row by row; a pixel counts as ink when it is darker than 128.
struct Gray {
    int width = 0, height = 0;
    std::string pixels;
    bool ink(int x, int y) const {
        return static_cast<unsigned char>(pixels[static_cast<size_t>(y * width + x)]) < 128;
    }
};

// The first page rendered by pdftoppm as grey pixels.
Gray Render(const std::string& pdf, int dpi) {
    // Renders only page 1 as a binary PGM to standard output. %n records where the header text
    // ends.
    qbkit::ProcessResult r = qbkit::RunProcess(
        {"pdftoppm", "-gray", "-r", std::to_string(dpi), "-f", "1", "-l", "1", pdf}, {}, 60);
    Gray g;
    int maxval = 0, consumed = 0;
    if (r.status != 0 ||
        std::sscanf(r.out.c_str(), "P5 %d %d %d%n", &g.width, &g.height, &maxval, &consumed) != 3)
        return g;
    // One whitespace byte follows the maximum value before the pixel data, hence the + 1.
    g.pixels = r.out.substr(static_cast<size_t>(consumed) + 1);
    // A failed run or a short read leaves width and height at zero, which callers check as
    // failure.
    if (g.pixels.size() < static_cast<size_t>(g.width) * static_cast<size_t>(g.height))
        g.width = g.height = 0;
    return g;
}

struct Ink {
    // The bounds start at extremes so the first ink pixel sets them. With no ink, count stays 0
    // and the bounds stay unset.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    double cx = 0, cy = 0;
    long count = 0;
};

// Finds the bounding box of all ink pixels and their centroid. cx and cy become means only when
// some ink was found.
Ink InkOf(const Gray& g) {
    Ink ink;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            if (g.ink(x, y)) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
                ink.cx += x;
                ink.cy += y;
                ++ink.count;
            }
    if (ink.count) {
        ink.cx /= ink.count;
        ink.cy /= ink.count;
    }
    return ink;
}

class TextStamps : public PluginCommands {
protected:
    // Stamps "L" at 40 points into page 0 of path, as header or footer, and saves.
    bool Stamp(const std::string& path, StampBand band, StampPosition alignment,
               const char* fontName, const char* text) {
        const HostTables& h = Host();
        OpenDocument doc = OpenInBackground(path.c_str());
        PDPage page = h.model->docAcquirePage(doc.get(), 0);
        FontRecord font;
        // A standard name gives a standard font and anything else a system font, as the font tests
        // do.
        EXPECT_TRUE(FindStampFont(fontName, !IsStandardFontName(fontName), font)) << fontName;
        StampGeometry g;
        // The crop box and rotation come from the page itself, so the matrix places the stamp as a
        // viewer turns the page.
        h.model->pageGetCropBox(page, &g.pageBox);
        g.rotation = h.model->pageGetRotate(page);
        g.size = 40;
        g.textWidth = MeasureStampText(font.font, g.size, text);
        g.textHeight = MeasureStampText(font.fontBBox, g.size);
        // System fonts keep their box in 16.16 units, so their measured height is marked as
        // already fixed.
        g.heightIsFixed = !IsStandardFontName(fontName);
        g.band = band;
        g.alignment = alignment;
        g.verticalMargin = 10;
        g.horizontalMargin = 10;
        PDEColorSpace rgb =
            h.editWrite->colorSpaceCreateFromName(h.core->atomFromString("DeviceRGB"));
        PDEGraphicState gs = TextStampGState(rgb);
        TextStampParts parts;
        // BuildTextStamp writes its error text into this zeroed 512 byte block, which is shown if
        // it fails.
        std::vector<char> reply(512, 0);
        bool built =
            BuildTextStamp(g, text, font.font, gs, parts, ReplyBlock{reply.data(), reply.size()});
        EXPECT_TRUE(built) << reply.data();
        PDEContent content = h.pageContent->acquirePageContent(page, nullptr);
        // The stamp container is added after all existing elements, and setPageContent writes the
        // edited content back before it is released.
        h.editWrite->contentAddElem(content, kPDEAfterLast, parts.container);
        h.pageContent->setPageContent(page, nullptr);
        h.pageContent->releasePageContent(page, nullptr);
        parts.Release();
        h.editWrite->release(rgb);
        h.sysFont->fontRelease(font.font);
        h.model->pageRelease(page);
        // A full save writes the stamped page to the file that the external tools then read.
        h.model->docSave(doc.get(), kSaveFull, nullptr, nullptr);
        return built;
    }

    std::string RotatedPage(int rotation) {
        // Each rotation gets its own output file, but all of them share plain.pdf, which is
        // rewritten each time.
        std::string plain = dir.file("plain.pdf");
        std::string turned = dir.file("r" + std::to_string(rotation) + ".pdf");
        // An empty A4 page: nothing but the stamp will leave ink.
        qbkit::WriteFile(plain, "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                                "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                                "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]>>endobj\n"
                                "trailer<</Root 1 0 R>>\n%%EOF\n");
        // qpdf rotates page 1 by the angle. Exit status 3 means success with warnings, which this
        // hand-written file without an xref table may cause.
        qbkit::ProcessResult r = qbkit::RunProcess(
            {"qpdf", plain, "--rotate=" + std::to_string(rotation) + ":1", turned}, {}, 60);
        EXPECT_TRUE(r.status == 0 || r.status == 3) << r.err;
        return turned;
    }
};

TEST_F(TextStamps, UprightAtTheBandAndEdgeAskedOnEveryRotation) {
    // At 36 dpi a point is half a pixel, so the 28.57 point margin is about 14 pixels.
    const int dpi = 36;
    const double marginPx = 10 * 2.857142857142857 * dpi / 72; // about 14 pixels
    for (int rotation : {0, 90, 180, 270}) {
        for (auto [band, alignment] :
             {std::pair{kBandHeader, kPositionLeft}, std::pair{kBandFooter, kPositionRight}}) {
            // Each case uses a fresh rotated page, since Stamp saves into the file.
            std::string file = RotatedPage(rotation);
            ASSERT_TRUE(Stamp(file, band, alignment, "Helvetica", "L"));
            Gray page = Render(file, dpi);
            ASSERT_GT(page.width, 0);
            // The reader sees A4 upright or on its side.
            EXPECT_EQ(page.width > page.height, rotation % 180 != 0) << rotation;
            Ink ink = InkOf(page);
            ASSERT_GT(ink.count, 20) << rotation;
            std::string where =
                "rotation " + std::to_string(rotation) + " band " + std::to_string(band);
            // An upright L is heavier left (its stem) and low (its foot).
            double midX = (ink.left + ink.right) / 2.0, midY = (ink.top + ink.bottom) / 2.0;
            EXPECT_LT(ink.cx, midX) << where;
            EXPECT_GT(ink.cy, midY) << where;
            // Taller than wide, as an upright L at 40 points is.
            EXPECT_GT(ink.bottom - ink.top, ink.right - ink.left) << where;
            if (band == kBandHeader) {
                // Left edge at the margin (plus the glyph's side bearing), glyph tops near it.
                EXPECT_NEAR(ink.left, marginPx + 2, 3) << where;
                EXPECT_NEAR(ink.top, marginPx, 4) << where;
            } else {
                // The footer is measured from the right and bottom edges of the image, whose last
                // pixel is at width - 1.
                EXPECT_NEAR(page.width - 1 - ink.right, marginPx + 2, 4) << where;
                EXPECT_NEAR(page.height - 1 - ink.bottom, marginPx, 3) << where;
            }
        }
    }
}

TEST_F(TextStamps, AccentedAndJapaneseTextsKeepTheirGlyphs) {
    // Each case stamps text written in the given host code page and expects pdftotext to read it
    // back in UTF-8. The CP932 case must give the same text as the UTF-8 case above it.
    struct {
        const char* font;
        const char* codePage;
        std::string text;     // host code page
        std::string expected; // UTF-8, as pdftotext reads it back
    } cases[] = {
        {"Times-Roman", "UTF-8", "\xC3\x89t\xC3\xA9 \xC3\xA0 Z\xC3\xBCrich",
         "\xC3\x89t\xC3\xA9 \xC3\xA0 Z\xC3\xBCrich"},
        {"IPAGothic", "UTF-8", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
        {"IPAGothic", "CP932", "\x93\xfa\x96\x7b\x8c\xea", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
    };
    for (const auto& c : cases) {
        qb::SetHostCodePage(c.codePage);
        FontRecord probe;
        // A missing font counts as a failure, not a skip. The case is dropped and the loop goes
        // on.
        if (!FindStampFont(c.font, !IsStandardFontName(c.font), probe)) {
            ADD_FAILURE() << c.font << " not found";
            continue;
        }
        Host().sysFont->fontRelease(probe.font);
        // The footer is centred on a page turned by 90, so glyphs are checked on a rotated page.
        std::string file = RotatedPage(90);
        ASSERT_TRUE(Stamp(file, kBandFooter, kPositionCentre, c.font, c.text.c_str()));
        qbkit::ProcessResult text =
            qbkit::RunProcess({"pdftotext", "-enc", "UTF-8", file, "-"}, {}, 60);
        EXPECT_NE(text.out.find(c.expected), std::string::npos) << c.font << ": " << text.out;
        // More than 50 ink pixels shows that glyphs were drawn.
        EXPECT_GT(InkOf(Render(file, 36)).count, 50) << c.font;
    }
    // Restores the global code page for later tests.
    qb::SetHostCodePage("UTF-8");
}

} // namespace
