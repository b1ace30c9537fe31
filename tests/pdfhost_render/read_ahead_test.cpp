// Drawing ahead: a caller that goes through a document page by page gets from the pages drawn
// ahead exactly what it would have drawn itself, and never a page of a file as it was before
// it changed on disk.
#include "render_support.h"

#include "model/document.h"
#include "render/page_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>

namespace {

using namespace qbapi;
using namespace qbrender;

constexpr int kPages = 8;

ASFixed Fix(double v) {
    return static_cast<ASFixed>(std::lround(v * 65536));
}

// Pages that differ from each other, in a grey of the caller's choice (one digit, so that two
// files of different greys have the same size).
void WritePages(const std::string& path, char grey) {
    std::vector<PageSpec> pages;
    for (int i = 0; i < kPages; ++i)
        pages.push_back({"0 0 612 792", "", 0,
                         "0." + std::string(1, grey) + " g " + std::to_string(40 + 60 * i) +
                             " 300 50 200 re f\n0 g BT /F1 48 Tf 100 600 Td (Page" +
                             std::to_string(i) + ") Tj ET\n"});
    WritePdf(path, pages);
}

// Page `index` at `zoom`, opened and drawn the way a thumbnail call does it.
Picture DrawPage(const std::string& path, int index, double zoom = 0.25) {
    const Host& host = HostTables();
    PDDoc doc = Open(path);
    PDPage page = host.model.docAcquirePage(doc, index);
    int width = int(612 * zoom), height = int(792 * zoom);
    Target target(width, height, 0x5A);
    ASFixedMatrix m{Fix(zoom), 0, 0, Fix(-zoom), 0, Fix(792 * zoom)};
    host.draw.pageDrawContentsToWindow(page, nullptr, target.dc, false, &m, nullptr, nullptr,
                                       nullptr);
    host.model.pageRelease(page);
    host.model.docClose(doc);
    return target.picture();
}

// Backwards: no page follows the one before it, so nothing is drawn ahead.
std::vector<Picture> DrawnOneByOne(const std::string& path, double zoom = 0.25) {
    std::vector<Picture> pictures(kPages);
    for (int i = kPages - 1; i >= 0; --i)
        pictures[i] = DrawPage(path, i, zoom);
    return pictures;
}

TEST(ReadAhead, PagesDrawnInTurnAreThePagesDrawnOneByOne) {
    TempDir dir;
    std::string pdf = dir.file("pages.pdf");
    WritePages(pdf, '2');
    std::vector<Picture> alone = DrawnOneByOne(pdf);

    int before = qbhost::PagesDrawnAhead();
    for (int i = 0; i < kPages; ++i) {
        SCOPED_TRACE(i);
        Picture p = DrawPage(pdf, i);
        EXPECT_GT(InkPixels(p), 100);
        EXPECT_EQ(p.rgb, alone[i].rgb);
        // A drawing ahead that has not begun when it is asked for is drawn by the caller.
        qbhost::WaitForDrawingAhead();
    }
    // The first two pages show the way; every later one was drawn ahead.
    EXPECT_EQ(qbhost::PagesDrawnAhead() - before, kPages - 2);

    // Another zoom halfway through a run is drawn as asked.
    std::vector<Picture> larger = DrawnOneByOne(pdf, 0.5);
    for (int i = 0; i < 4; ++i)
        DrawPage(pdf, i);
    EXPECT_EQ(DrawPage(pdf, 4, 0.5).rgb, larger[4].rgb);

    // Pages drawn ahead for a caller that stopped asking go with the host's sweep.
    DrawPage(pdf, 0);
    DrawPage(pdf, 1);
    qbhost::WaitForDrawingAhead();
    qbhost::SweepRenderedDocuments(std::chrono::seconds(0));
    int served = qbhost::PagesDrawnAhead();
    EXPECT_EQ(DrawPage(pdf, 2).rgb, alone[2].rgb);
    EXPECT_EQ(qbhost::PagesDrawnAhead(), served);
}

// The clock tick a file's times are taken from must move on, or an in-place rewrite of the same
// size looks like the file as it was.
void WaitForTheNextTimestamp(const std::string& path) {
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    for (;;) {
        struct timespec now {};
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > st.st_mtim.tv_sec ||
            (now.tv_sec == st.st_mtim.tv_sec && now.tv_nsec > st.st_mtim.tv_nsec))
            return;
        struct timespec pause {
            0, 1000 * 1000
        };
        nanosleep(&pause, nullptr);
    }
}

TEST(ReadAhead, AFileChangedOnDiskIsDrawnAsItIsNow) {
    TempDir dir;
    std::string pdf = dir.file("pages.pdf"), light = dir.file("light.pdf");
    WritePages(light, '7');
    std::vector<Picture> lightAlone = DrawnOneByOne(light);
    WritePages(pdf, '2');
    ASSERT_NE(DrawPage(pdf, 2).rgb, lightAlone[2].rgb);
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "rewritten in place" : "replaced by rename");
        WritePages(pdf, '2');
        ASSERT_EQ(std::filesystem::file_size(pdf), std::filesystem::file_size(light));
        DrawPage(pdf, 0);
        DrawPage(pdf, 1); // pages 2 and 3 of the dark file are on their way
        if (inPlace) {
            WaitForTheNextTimestamp(pdf);
            std::filesystem::copy_file(light, pdf,
                                       std::filesystem::copy_options::overwrite_existing);
        } else {
            std::filesystem::copy_file(light, pdf + ".new");
            std::filesystem::rename(pdf + ".new", pdf);
        }
        for (int i = 2; i < kPages; ++i)
            EXPECT_EQ(DrawPage(pdf, i).rgb, lightAlone[i].rgb) << "page " << i;
    }
}

} // namespace
