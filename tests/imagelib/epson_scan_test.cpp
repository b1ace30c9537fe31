// EPSON Scan file pairs: a multi-page file with its companion .ini, pages extracted into
// temporary files that never outlive a call.
#include "support/copier_checks.h"
#include "support/fixtures.h"

#include "plexi.h"
#include "tiff_copier.h"

#include "platform/sinks.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <map>

using namespace copier_checks;
using fixtures::ScratchPath;

namespace {

// Returns the whole file as bytes. A missing file yields an empty string.
std::string FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// `text` padded with `fill` to `size` bytes (the padding plays the thumbnail or the gap).
std::string PadTo(std::string text, size_t size, char fill = '\x55') {
    // Text longer than `size` is cut, so each page image must fit inside its slot or the pair
    // would hold a truncated page.
    text.resize(size, fill);
    return text;
}

// Skips every name starting with a dot, which covers "." and "..". A folder that cannot be opened
// gives an empty list.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

// This is shared by all tests, so each test that reads it clears it first.
std::vector<int32_t> progressValues;
// Progress callback that records every value and always returns 1.
int32_t Record(int32_t value, uint32_t) {
    progressValues.push_back(value);
    return 1;
}

class EpsonScan : public ::testing::Test {
protected:
    void SetUp() override {
        // The tiling choice is a global, so it is reset here to stop a value left by an earlier
        // test from steering this one.
        plexi::outputTiled = plexi::OutputTiling::Undecided;
        // Temporary files land in a folder of their own, so that none can go unnoticed.
        tempFolder = ScratchPath("temp-" + std::to_string(++serial));
        ASSERT_EQ(::mkdir(tempFolder.c_str(), 0700), 0);
        const char* old = std::getenv("TMPDIR");
        // An unset TMPDIR is saved as an empty string, and TearDown restores that as unset.
        savedTmp = old ? old : "";
        ::setenv("TMPDIR", tempFolder.c_str(), 1);

        jpegPage = ScratchPath("page.jpg");
        // The 30 x 20 JPEG becomes the first example page, later checked as 30 wide at 24 bits.
        JpegSpec layout;
        layout.width = 30;
        layout.height = 20;
        ASSERT_TRUE(WriteJpegFile(jpegPage, layout));
        tiffPage = ScratchPath("page.tif");
        fixtures::TiffPage page;
        page.width = 25;
        page.height = 15;
        // One sample byte per pixel. This page is later checked as 25 wide at 8 bits.
        page.samples = Pattern(25 * 15);
        ASSERT_TRUE(fixtures::WriteTiff(tiffPage, {page}));
    }
    void TearDown() override {
        // Runs after every test: any temporary page file that outlived its call fails here.
        EXPECT_EQ(FilesIn(tempFolder), std::vector<std::string>{}) << "temporary files left";
        if (savedTmp.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", savedTmp.c_str(), 1);
    }

    // Writes `name`.esp from `pages` and the companion from `keys` (section "Description").
    std::string writePair(const std::string& name, const std::string& data,
                          const std::map<std::string, std::string>& keys) {
        std::string path = ScratchPath(name + ".esp");
        std::ofstream(path, std::ios::binary) << data;
        // The companion shares the .esp's base name, uses CRLF line endings and lists its keys in
        // the map's sorted order.
        std::ofstream ini(ScratchPath(name + ".ini"));
        ini << "[Description]\r\n";
        for (const auto& [key, value] : keys)
            ini << key << "=" << value << "\r\n";
        return path;
    }

    // The example pair: a JPEG page at 0..49999 and a TIFF page at 60000..119999.
    std::string examplePair(const std::string& name, const std::string& page2 = "60000") {
        // The JPEG fills 0 to 49999, its thumbnail slot 50000 to 59999, the TIFF 60000 to 119999,
        // and 1000 more bytes serve as the second thumbnail from 120000.
        std::string data = PadTo(FileBytes(jpegPage), 50000) + PadTo("", 10000) +
                           PadTo(FileBytes(tiffPage), 60000) + PadTo("", 1000);
        return writePair(name, data,
                         {{"PageCount", "2"},
                          {"Page01", "0"},
                          {"Thum01", "50000"},
                          {"Page02", page2},
                          {"Thum02", "120000"}});
    }

    std::string tempFolder, savedTmp, jpegPage, tiffPage;
    static int serial;
};
int EpsonScan::serial = 0;

TEST_F(EpsonScan, TwoPageExample) {
    std::string pair = examplePair("example");
    EXPECT_EQ(EPSONScan_PageCount(pair.c_str()), 2);

    qb::GlobalHandle first(EPSONScan_LoadDIB(pair.c_str(), 0, nullptr));
    ASSERT_TRUE(first);
    {
        fixtures::LockedDib dib(first.get());
        EXPECT_EQ(dib.header().biWidth, 30);
        EXPECT_EQ(dib.header().biBitCount, 24);
    }
    qb::GlobalHandle second(EPSONScan_LoadDIB(pair.c_str(), 1, nullptr));
    ASSERT_TRUE(second);
    {
        fixtures::LockedDib dib(second.get());
        EXPECT_EQ(dib.header().biWidth, 25);
        EXPECT_EQ(dib.header().biBitCount, 8);
    }
    // Index 2 lies past PageCount=2, so nothing is loaded.
    EXPECT_EQ(EPSONScan_LoadDIB(pair.c_str(), 2, nullptr), nullptr);

    std::string output = ScratchPath("example.tif");
    ASSERT_EQ(Plexi_ConvertFromEpsonScan(output.c_str(), pair.c_str(), nullptr), 1);
    Tiff out(TIFFOpen(output.c_str(), "r"));
    ASSERT_TRUE(out);
    EXPECT_EQ(TIFFNumberOfDirectories(out.get()), 2u);
    EXPECT_EQ(TagText(out.get(), TIFFTAG_SOFTWARE), "paintlib test encoder");
    // The first output directory carries the JPEG page as a JPEG-compressed TIFF page.
    EXPECT_EQ(Tag16(out.get(), TIFFTAG_COMPRESSION), COMPRESSION_JPEG);
    ASSERT_TRUE(TIFFSetDirectory(out.get(), 1));
    Tiff original = OpenPage(tiffPage);
    // The second page's decoded rows must equal those of the source TIFF.
    EXPECT_EQ(DecodedRows(out.get()), DecodedRows(original.get()));
    EXPECT_EQ(PeerComplaints(output), "");
}

TEST_F(EpsonScan, InconsistentCompanions) {
    // There are no gaps here: the JPEG occupies 0 to 49999 and the TIFF 50000 to 109999.
    std::string data = PadTo(FileBytes(jpegPage), 50000) + PadTo(FileBytes(tiffPage), 60000);
    struct Case {
        const char* name;
        std::map<std::string, std::string> keys;
        int32_t count;
        bool loadFirst, loadSecond;
    };
    // A missing PageCount counts as -1. A missing Thum01 fails only page 1, because page 2 still
    // has both bounds. Thum02 at INT32_MAX lies past the file, so only page 1 loads. A start equal
    // to its end is an empty page.
    const Case cases[] = {
        {"no page count", {{"Page01", "0"}, {"Thum01", "50000"}}, -1, false, false},
        {"zero pages", {{"PageCount", "0"}}, 0, false, false},
        {"missing thumb",
         {{"PageCount", "2"}, {"Page01", "0"}, {"Page02", "50000"}, {"Thum02", "110000"}},
         2,
         false,
         true},
        {"negative page",
         {{"PageCount", "1"}, {"Page01", "-5"}, {"Thum01", "50000"}},
         1,
         false,
         false},
        {"thumb before page",
         {{"PageCount", "1"}, {"Page01", "50000"}, {"Thum01", "10"}},
         1,
         false,
         false},
        {"empty page", {{"PageCount", "1"}, {"Page01", "7"}, {"Thum01", "7"}}, 1, false, false},
        {"beyond the end",
         {{"PageCount", "2"},
          {"Page01", "0"},
          {"Thum01", "50000"},
          {"Page02", "50000"},
          {"Thum02", "2147483647"}},
         2,
         true,
         false},
        {"start beyond the end",
         {{"PageCount", "1"}, {"Page01", "2000000000"}, {"Thum01", "2100000000"}},
         1,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string pair = writePair("bad", data, c.keys);
        // Captures the message boxes these broken pairs raise, so that none is shown.
        qb::CaptureSinks quiet;
        EXPECT_EQ(EPSONScan_PageCount(pair.c_str()), c.count);
        qb::GlobalHandle first(EPSONScan_LoadDIB(pair.c_str(), 0, nullptr));
        qb::GlobalHandle second(EPSONScan_LoadDIB(pair.c_str(), 1, nullptr));
        EXPECT_EQ(bool(first), c.loadFirst);
        EXPECT_EQ(bool(second), c.loadSecond);
        std::string output = ScratchPath("bad.tif");
        // Conversion fails in every case, even where one page loads alone, and must leave no
        // temporary file behind.
        EXPECT_EQ(Plexi_ConvertFromEpsonScan(output.c_str(), pair.c_str(), nullptr), 0);
        EXPECT_EQ(FilesIn(tempFolder), std::vector<std::string>{});
    }
}

TEST_F(EpsonScan, OverlappingPagesFailOnlyTheConversion) {
    // Page 2 starts inside page 1's thumbnail range.
    std::string data = PadTo(FileBytes(jpegPage), 50000) + PadTo(FileBytes(tiffPage), 60000);
    // Thum01 at 60000 runs past Page02 at 50000. Loading page 2 alone still works, because its own
    // bounds are sound.
    std::string pair = writePair("overlap", data,
                                 {{"PageCount", "2"},
                                  {"Page01", "0"},
                                  {"Thum01", "60000"},
                                  {"Page02", "50000"},
                                  {"Thum02", "110000"}});
    qb::GlobalHandle second(EPSONScan_LoadDIB(pair.c_str(), 1, nullptr));
    EXPECT_TRUE(second);
    std::string output = ScratchPath("overlap.tif");
    // This pre-existing file must survive the failed conversion unchanged.
    std::ofstream(output) << "an older file";
    progressValues.clear();
    // The struct size comes first, then 1 and the Record callback, with the remaining fields zero.
    PlexiProgress progress{sizeof(PlexiProgress), 1, Record, 0, 0, 0};
    EXPECT_EQ(Plexi_ConvertFromEpsonScan(output.c_str(), pair.c_str(), &progress), 0);
    // Page 1 went in before page 2 failed (50 after it); the half-made output is not put in place
    // of the file that was there.
    EXPECT_NE(std::find(progressValues.begin(), progressValues.end(), 50), progressValues.end());
    std::vector<uint8_t> kept = fixtures::ReadBytes(output);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "an older file");
}

TEST_F(EpsonScan, PagesWithoutJfifAreTiff) {
    // The JPEG is written without a JFIF marker. Such a page is not taken for JPEG but read as
    // TIFF, which fails with a message.
    JpegSpec plain;
    plain.jfif = false;
    std::string bare = ScratchPath("bare.jpg");
    ASSERT_TRUE(WriteJpegFile(bare, plain));
    std::string bytes = FileBytes(bare);
    std::string pair =
        writePair("bare", bytes,
                  {{"PageCount", "1"}, {"Page01", "0"}, {"Thum01", std::to_string(bytes.size())}});
    qb::CaptureSinks sinks;
    EXPECT_EQ(EPSONScan_LoadDIB(pair.c_str(), 0, nullptr), nullptr);
    EXPECT_FALSE(sinks.messageBoxes().empty()); // libtiff: not a TIFF file
}

TEST_F(EpsonScan, ProgressAfterEveryPageThenOnceMore) {
    std::string tiff = FileBytes(tiffPage);
    std::string data = tiff + tiff + tiff;
    std::string size = std::to_string(tiff.size());
    std::map<std::string, std::string> keys{{"PageCount", "3"}};
    for (int n = 1; n <= 3; ++n) {
        // Copies sit back to back: page n starts at (n-1) * size and its thumbnail at n * size,
        // which is where the next page starts, so every thumbnail range is empty. The two-digit
        // keys only hold up to n = 9.
        keys["Page0" + std::to_string(n)] = std::to_string((n - 1) * tiff.size());
        keys["Thum0" + std::to_string(n)] = std::to_string(n * tiff.size());
    }
    std::string pair = writePair("three", data, keys);
    progressValues.clear();
    PlexiProgress progress{sizeof(PlexiProgress), 1, Record, 0, 0, 0};
    std::string output = ScratchPath("three-pages.tif");
    ASSERT_EQ(Plexi_ConvertFromEpsonScan(output.c_str(), pair.c_str(), &progress), 1);
    // Each page reports its own copy (inside its slice), then the value after it.
    EXPECT_EQ(progressValues, (std::vector<int32_t>{0, 33, 33, 66, 66, 99, 100, 100}));

    progressValues.clear();
    // A single load with progress still reports, and its first value is 0.
    qb::GlobalHandle dib(EPSONScan_LoadDIB(pair.c_str(), 2, &progress));
    ASSERT_TRUE(dib);
    ASSERT_FALSE(progressValues.empty());
    EXPECT_EQ(progressValues.front(), 0); // the opening call
}

TEST_F(EpsonScan, PathsWithoutCompanion) {
    std::string lonely = ScratchPath("lonely.esp");
    std::ofstream(lonely) << "data";
    std::string noExtension = ScratchPath("noextension");
    std::ofstream(noExtension) << "data";
    std::ofstream(ScratchPath("noextension.ini")) << "[Description]\nPageCount=1\n";
    // An .esp without an .ini, a path with no extension even though "noextension.ini" exists, an
    // empty path and a null path each count 0 pages, load nothing and fail conversion. No
    // PageCount in a present companion gives -1 instead.
    for (const char* path : {lonely.c_str(), noExtension.c_str(), "", (const char*)nullptr}) {
        EXPECT_EQ(EPSONScan_PageCount(path), 0);
        EXPECT_EQ(EPSONScan_LoadDIB(path, 0, nullptr), nullptr);
        EXPECT_EQ(Plexi_ConvertFromEpsonScan(ScratchPath("x.tif").c_str(), path, nullptr), 0);
    }
}

} // namespace
