// The plexi verbs over saving, combining and EPSON Scan files, run as the program itself.
#include "support/copier_checks.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace copier_checks;
using fixtures::ScratchPath;

namespace {

// Standard error is merged into the captured output, so one search finds a message on either
// stream.
fixtures::CommandRun Plexi(const std::string& arguments) {
    return fixtures::RunCommand(std::string(PLEXI_CLI) + " " + arguments + " 2>&1");
}

TEST(PlexiCli, SavingVerbs) {
    if (::access(PLEXI_CLI, X_OK) != 0)
        GTEST_SKIP() << "plexi not built";
    // Two identical 12 x 9 pages, so page 1 exists and page 5 does not.
    fixtures::TiffPage page;
    page.width = 12;
    page.height = 9;
    page.samples = Pattern(12 * 9);
    std::string tiff = ScratchPath("cli.tif");
    std::string jpeg = ScratchPath("cli.jpg");
    ASSERT_TRUE(fixtures::WriteTiff(tiff, {page, page}));
    ASSERT_TRUE(WriteJpegFile(jpeg, JpegSpec{}));
    // The TIFF's bytes are copied unchanged into cli.esp. cli.ini beside it lists one page with
    // Page01 at 0 and Thum01 set to that byte count.
    std::string data = std::string(
        std::istreambuf_iterator<char>(*std::make_unique<std::ifstream>(tiff, std::ios::binary)),
        {});
    std::ofstream(ScratchPath("cli.esp"), std::ios::binary) << data;
    std::ofstream(ScratchPath("cli.ini"))
        << "[Description]\nPageCount=1\nPage01=0\nThum01=" << data.size() << "\n";

    // status is the exit code the run must give.
    struct Case {
        std::string arguments;
        int status;
        std::string created; // a file the verb must have written, or empty
        std::string output;  // text the verb must have printed, or empty
    };
    const std::string s = ScratchPath("");
    // The cases run in order, and some depend on earlier ones. The second save-tiff to p1.tif
    // finds the file the first wrote and must exit 1. The combine of two TIFF pages and a JPEG
    // reports once per entry. A page given as "x" exits 3, as a usage error does.
    const Case cases[] = {
        {"save-bmp " + tiff + " 1 " + s + "p1.bmp", 0, s + "p1.bmp", ""},
        {"save-bmp " + tiff + " 5 " + s + "p5.bmp", 1, "", ""},
        {"save-tiff " + tiff + " 1 " + s + "p1.tif", 0, s + "p1.tif", ""},
        {"save-tiff " + tiff + " 1 " + s + "p1.tif", 1, "", ""}, // never overwrites
        {"save-tiff " + tiff + " x " + s + "px.tif", 3, "", ""},
        {"--progress combine " + s + "all.tif " + tiff + " " + jpeg, 0, s + "all.tif",
         "progress 100\nprogress 100\n"},
        {"combine " + s + "none.tif", 3, "", "usage"},
        {"epson-count " + s + "cli.esp", 0, "", "1\n"},
        {"--progress epson-load " + s + "cli.esp 0 " + s + "e0.bmp", 0, s + "e0.bmp",
         "progress 0\n"},
        {"epson-convert " + s + "e.tif " + s + "cli.esp", 0, s + "e.tif", ""},
        {"epson-count " + s + "missing.esp", 1, "", "0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        fixtures::CommandRun run = Plexi(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.out;
        if (!c.created.empty()) {
            EXPECT_TRUE(Exists(c.created));
        }
        if (!c.output.empty()) {
            // Expected output is looked for as a part of the text, since standard error is mixed
            // into it.
            EXPECT_NE(run.out.find(c.output), std::string::npos) << run.out;
        }
    }
    // all.tif holds both TIFF pages and the JPEG page, so it has three directories.
    Tiff all(TIFFOpen((s + "all.tif").c_str(), "r"));
    ASSERT_TRUE(all);
    EXPECT_EQ(TIFFNumberOfDirectories(all.get()), 3u);
}

// Every file the verbs write goes in under a temporary name: a failed write leaves the earlier
// file as it was, and nothing beside it; a link keeps pointing at the file it named.
TEST(PlexiCli, OutputsReplaceTheOldFileOnlyWhenComplete) {
    if (::access(PLEXI_CLI, X_OK) != 0)
        GTEST_SKIP() << "plexi not built";
    fixtures::TiffPage page;
    page.width = 5;
    page.height = 4;
    page.samples = Pattern(5 * 4);
    const std::string s = ScratchPath("");
    std::string tiff = s + "in.tif", text = s + "text.tif", jpeg = s + "cut.jpg";
    ASSERT_TRUE(fixtures::WriteTiff(tiff, {page}));
    // 64 bytes of 'x' under a .tif name. They are not a TIFF, so a combine fails on this entry
    // after the good one.
    fixtures::WriteBytes(text, std::vector<uint8_t>(64, 'x'));
    ASSERT_TRUE(WriteJpegFile(jpeg, JpegSpec{}));
    // The JPEG is cut to half its length, so decoding it fails.
    std::vector<uint8_t> cut = fixtures::ReadBytes(jpeg);
    cut.resize(cut.size() / 2);
    fixtures::WriteBytes(jpeg, cut);
    std::ofstream(s + "bad.esp") << "not a scan";
    std::ofstream(s + "bad.ini") << "[Description]\nPageCount=1\nPage01=0\nThum01=10\n";

    const std::string old = "the older file";
    struct Case {
        std::string arguments;
        std::string target;
    };
    const Case failing[] = {
        {"save-bmp " + tiff + " 3 " + s + "a.bmp", s + "a.bmp"},
        {"dib " + jpeg + " 0 " + s + "b.bmp", s + "b.bmp"},
        {"combine " + s + "c.tif " + tiff + " " + text, s + "c.tif"},
        {"epson-convert " + s + "d.tif " + s + "bad.esp", s + "d.tif"},
        {"save-tiff " + tiff + " 0 " + s + "e.tif", s + "e.tif"}, // never replaces a file
    };
    // Each target first holds the old text. The failing verb must exit 1, leave those bytes as
    // they were, and print that the target was not written.
    for (const Case& c : failing) {
        SCOPED_TRACE(c.arguments);
        std::ofstream(c.target) << old;
        fixtures::CommandRun run = Plexi(c.arguments);
        EXPECT_EQ(run.status, 1) << run.out;
        std::vector<uint8_t> kept = fixtures::ReadBytes(c.target);
        EXPECT_EQ(std::string(kept.begin(), kept.end()), old);
        EXPECT_NE(run.out.find(c.target + " was not written"), std::string::npos) << run.out;
    }
    // grep counts entries whose names hold qbtmp. None may remain in the scratch folder after all
    // the failures.
    EXPECT_EQ(fixtures::RunCommand("ls -A " + s + " | grep -c qbtmp").out, "0\n");

    // Saving through a symbolic link must write the file the link names, and keep the link as a
    // link.
    std::string real = s + "real.bmp", link = s + "link.bmp";
    std::ofstream(real) << old;
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    EXPECT_EQ(Plexi("save-bmp " + tiff + " 0 " + link).status, 0);
    // lstat, not stat, so the link itself is examined rather than its target.
    struct stat info {};
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    // real.bmp now starts with the BMP signature.
    std::vector<uint8_t> bmp = fixtures::ReadBytes(real);
    ASSERT_GT(bmp.size(), 2u);
    EXPECT_EQ(std::string(bmp.begin(), bmp.begin() + 2), "BM");
}

} // namespace
