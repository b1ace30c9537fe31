// The plexi CLI: verbs over the page loading exports, their output and exit codes.
#include "support/fixtures.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <tiffio.h>

namespace {

// What one run gave: exit status, standard output, and standard error read back from a file.
struct CliRun {
    int exitCode;
    std::string out;
    std::string err;
};

// Standard error is sent to a scratch file named in the shell command and read after the run.
// Every call reuses stderr.txt, so each run overwrites the last one's text.
CliRun plexi(const std::string& arguments) {
    std::string errPath = fixtures::ScratchPath("stderr.txt");
    fixtures::CommandRun command =
        fixtures::RunCommand(std::string(PLEXI_CLI) + " " + arguments + " 2>'" + errPath + "'");
    CliRun run{command.status, command.out, ""};
    std::ifstream err(errPath);
    run.err.assign(std::istreambuf_iterator<char>(err), {});
    return run;
}

// Single quotes keep a path with spaces as one shell argument.
std::string quote(const std::string& path) {
    return "'" + path + "'";
}

// The fixture files are written once for the whole suite, and their paths are kept in static
// pointers shared by every test.
class Cli : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Page 0 is 16 x 4, 1 bit, min-is-white. At 2 bytes per row, 8 bytes of 0x0f fill it.
        fixtures::TiffPage bilevel = fixtures::Page(16, 4, PHOTOMETRIC_MINISWHITE, 1);
        bilevel.samples.assign(8, 0x0f);
        // Page 1 is 5 x 30 grey, LZW, in strips of 10 rows. That makes the three strips the
        // progress test counts, and the page bps reports as 8.
        fixtures::TiffPage grey;
        grey.width = 5;
        grey.height = 30;
        grey.rowsPerStrip = 10;
        grey.compression = 5; // LZW
        grey.samples.assign(150, 0x80);
        // Page 2 is 3 x 2 RGB, all red.
        fixtures::TiffPage rgb = fixtures::Page(3, 2, PHOTOMETRIC_RGB, 8, 3);
        rgb.samples = fixtures::SolidRgb(3, 2, 255, 0, 0);
        tiff = new std::string(fixtures::ScratchPath("cli.tif"));
        ASSERT_TRUE(fixtures::WriteTiff(*tiff, {bilevel, grey, rgb}));
        jpeg = new std::string(fixtures::ScratchPath("cli.jpg"));
        ASSERT_TRUE(fixtures::WriteJpeg(*jpeg, 8, 8, 3, fixtures::SolidRgb(8, 8, 255, 0, 0)));
    }
    static std::string* tiff;
    static std::string* jpeg;
};
std::string* Cli::tiff = nullptr;
std::string* Cli::jpeg = nullptr;

// out must match exactly, while err need only appear somewhere in standard error.
struct QueryCase {
    const char* arguments; // %t = the 3-page TIFF, %j = the JPEG
    int exitCode;
    const char* out;
    const char* err; // a part of standard error
};

TEST_F(Cli, QueriesPrintTheResultAndExitByIt) {
    // Exit 1 means a run that failed on its input and still printed the failure value, such as -1
    // from bps or 0 from cs for page 7 of three. Exit 3 means a usage error: an unknown verb, a
    // missing, extra or non-numeric argument, or dib without an output path.
    const QueryCase cases[] = {
        {"count %t", 0, "3\n", ""},
        {"lzw %t", 0, "1\n", ""},
        {"cs %t 2", 0, "2\n", ""},
        {"cs %t 0", 0, "1\n", ""},
        {"bps %t 1", 0, "8\n", ""},
        {"bps %t 7", 1, "-1\n", "page 7 of "},
        {"cs %t 7", 1, "0\n", "page 7 of "},
        {"count /nonexistent.tif", 1, "0\n", "/nonexistent.tif is not a TIFF file"},
        {"lzw %j", 1, "", ".jpg is not a TIFF file that can be read"},
        {"lzw /nonexistent.tif", 1, "", "/nonexistent.tif is not a TIFF file"},
        {"epson-count %j", 1, "0\n", ".jpg is not an EPSON Scan file"},
        {"", 3, "", "usage: plexi"},
        {"frobnicate %t", 3, "", "unknown verb 'frobnicate'"},
        {"count", 3, "", "usage: plexi"},
        {"bps %t one", 3, "", "usage: plexi"},
        {"cs %t 0 extra", 3, "", "usage: plexi"},
        {"dib %t 0", 3, "", "usage: plexi"},
    };
    for (const QueryCase& c : cases) {
        std::string arguments = c.arguments;
        // Each mark is replaced once, at its first place, by the quoted path.
        for (auto [mark, path] : {std::pair{"%t", tiff}, std::pair{"%j", jpeg}})
            if (size_t at = arguments.find(mark); at != std::string::npos)
                arguments.replace(at, 2, quote(*path));
        CliRun run = plexi(arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << c.arguments;
        // An empty err is found in any text, so those cases do not check standard error.
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.arguments << "\n" << run.err;
    }
}

TEST_F(Cli, HelpGoesToStandardOutputWithExamplesAndExitCodes) {
    for (const char* option : {"--help", "-h"}) {
        CliRun run = plexi(option);
        EXPECT_EQ(run.exitCode, 0) << option;
        EXPECT_EQ(run.err, "") << option;
        for (const char* part : {"usage: plexi", "plexi lzw TIFF", "Exit: 0 success, 1 the",
                                 "examples: plexi count scan.tif"})
            EXPECT_NE(run.out.find(part), std::string::npos) << option << ": " << part;
    }
}

TEST_F(Cli, DibWritesTheDibAsABmpFile) {
    struct DibCase {
        std::string input;
        const char* page;
        uint16_t bitCount;
        uint32_t offBits;
    };
    // offBits is the 14-byte file header plus the 40-byte info header. The 1-bit page adds 8 bytes
    // for its two 4-byte palette entries, and 24-bit pages have no palette.
    for (const DibCase& c : {DibCase{*tiff, "0", 1, 14 + 40 + 8}, DibCase{*tiff, "2", 24, 14 + 40},
                             DibCase{*jpeg, "0", 24, 14 + 40}}) {
        std::string out = fixtures::ScratchPath("page.bmp");
        // Removed first, so a file left by the previous case cannot pass the checks.
        std::remove(out.c_str());
        CliRun run = plexi("dib " + quote(c.input) + " " + c.page + " " + quote(out));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::vector<uint8_t> bmp = fixtures::ReadBytes(out);
        ASSERT_GE(bmp.size(), 54u);
        qb::BITMAPFILEHEADER file;
        qb::BITMAPINFOHEADER info;
        // Copied out with memcpy rather than cast in place, so the headers need no alignment
        // within the byte buffer.
        std::memcpy(&file, bmp.data(), sizeof file);
        std::memcpy(&info, bmp.data() + sizeof file, sizeof info);
        uint16_t type = file.bfType, bitCount = info.biBitCount;
        uint32_t size = file.bfSize, offBits = file.bfOffBits;
        EXPECT_EQ(type, 0x4d42);
        EXPECT_EQ(size, bmp.size());
        EXPECT_EQ(offBits, c.offBits);
        EXPECT_EQ(bitCount, c.bitCount);
        // The file must be exactly headers, palette and pixel bytes, with nothing after them.
        EXPECT_EQ(bmp.size(), c.offBits + qb::DibImageBytes(info));
        // The limits leave room for the JPEG's lossy red.
        if (c.bitCount == 24) { // a red picture: B, G, R of the first pixel
            EXPECT_TRUE(bmp[c.offBits] < 8 && bmp[c.offBits + 1] < 8 && bmp[c.offBits + 2] > 247);
        }
    }
    // A missing input and an unwritable output path both exit 1.
    CliRun missing = plexi("dib /nonexistent.tif 0 " + quote(fixtures::ScratchPath("x.bmp")));
    EXPECT_EQ(missing.exitCode, 1);
    CliRun unwritable = plexi("dib " + quote(*tiff) + " 0 /nonexistent/dir/x.bmp");
    EXPECT_EQ(unwritable.exitCode, 1);
}

TEST_F(Cli, ProgressPrintsEveryCallbackValue) {
    CliRun run = plexi("--progress dib " + quote(*tiff) + " 1 " +
                       quote(fixtures::ScratchPath("progress.bmp")));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // 30 rows in strips of 10: values 36, 70 and 103, ten times each.
    std::string expected;
    for (int value : {36, 70, 103})
        for (int i = 0; i < 10; ++i)
            expected += "progress " + std::to_string(value) + "\n";
    // The callback's values go to standard error, and without --progress nothing is printed there.
    EXPECT_EQ(run.err, expected);
    CliRun quiet = plexi("dib " + quote(*tiff) + " 1 " + quote(fixtures::ScratchPath("q.bmp")));
    EXPECT_EQ(quiet.err, "");
}

} // namespace
