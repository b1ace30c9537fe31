// The plexi verbs over saving, combining and EPSON Scan files, run as the program itself.
#include "support/copier_checks.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

using namespace copier_checks;
using fixtures::ScratchPath;

namespace {

fixtures::CommandRun Plexi(const std::string& arguments) {
    return fixtures::RunCommand(std::string(PLEXI_CLI) + " " + arguments + " 2>&1");
}

TEST(PlexiCli, SavingVerbs) {
    if (::access(PLEXI_CLI, X_OK) != 0)
        GTEST_SKIP() << "plexi not built";
    fixtures::TiffPage page;
    page.width = 12;
    page.height = 9;
    page.samples = Pattern(12 * 9);
    std::string tiff = ScratchPath("cli.tif");
    std::string jpeg = ScratchPath("cli.jpg");
    ASSERT_TRUE(fixtures::WriteTiff(tiff, {page, page}));
    ASSERT_TRUE(WriteJpegFile(jpeg, JpegSpec{}));
    std::string data = std::string(
        std::istreambuf_iterator<char>(*std::make_unique<std::ifstream>(tiff, std::ios::binary)),
        {});
    std::ofstream(ScratchPath("cli.esp"), std::ios::binary) << data;
    std::ofstream(ScratchPath("cli.ini"))
        << "[Description]\nPageCount=1\nPage01=0\nThum01=" << data.size() << "\n";

    struct Case {
        std::string arguments;
        int status;
        std::string created; // a file the verb must have written, or empty
        std::string output;  // text the verb must have printed, or empty
    };
    const std::string s = ScratchPath("");
    const Case cases[] = {
        {"save-bmp " + tiff + " 1 " + s + "p1.bmp", 0, s + "p1.bmp", ""},
        {"save-bmp " + tiff + " 5 " + s + "p5.bmp", 1, "", ""},
        {"save-tiff " + tiff + " 1 " + s + "p1.tif", 0, s + "p1.tif", ""},
        {"save-tiff " + tiff + " 1 " + s + "p1.tif", 1, "", ""}, // never overwrites
        {"save-tiff " + tiff + " x " + s + "px.tif", 2, "", ""},
        {"--progress combine " + s + "all.tif " + tiff + " " + jpeg, 0, s + "all.tif",
         "progress 100\nprogress 100\n"},
        {"combine " + s + "none.tif", 2, "", "usage"},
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
            EXPECT_NE(run.out.find(c.output), std::string::npos) << run.out;
        }
    }
    Tiff all(TIFFOpen((s + "all.tif").c_str(), "r"));
    ASSERT_TRUE(all);
    EXPECT_EQ(TIFFNumberOfDirectories(all.get()), 3u);
}

} // namespace
