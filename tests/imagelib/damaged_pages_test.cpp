// Damaged multi-page files: a chain of pages that breaks, strips that are missing, pages that
// claim far more than their data hold. Loading never passes such a page off as whole: it fails,
// and the message names the page.
#include "support/fixtures.h"

#include "plexi.h"

#include "platform/sinks.h"

#include <cstring>
#include <gtest/gtest.h>
#include <tiffio.h>

using fixtures::TiffPage;

namespace {

constexpr uint32_t kPages = 40;

// Page i is a Group 4 page 16 + i pixels wide.
std::string writePages(const std::string& name) {
    std::vector<TiffPage> pages;
    for (uint32_t i = 0; i < kPages; ++i) {
        TiffPage page = fixtures::Page(16 + i, 8, PHOTOMETRIC_MINISWHITE, 1);
        page.compression = COMPRESSION_CCITTFAX4;
        page.samples.assign(size_t((16 + i + 7) / 8) * 8, uint8_t(0x3c + i));
        pages.push_back(page);
    }
    std::string path = fixtures::ScratchPath(name);
    return fixtures::WriteTiff(path, pages) ? path : std::string();
}

// Where each page's directory and strip lie, and where its directory ends.
struct Layout {
    std::vector<uint64_t> directory, directoryEnd, stripEnd;
};

Layout layoutOf(const std::string& path) {
    Layout layout;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return layout;
    do {
        uint64_t at = TIFFCurrentDirOffset(tiff);
        std::vector<uint8_t> bytes = fixtures::ReadBytes(path);
        uint16_t entries = 0;
        std::memcpy(&entries, &bytes[at], 2);
        layout.directory.push_back(at);
        layout.directoryEnd.push_back(at + 2 + 12 * entries + 4);
        layout.stripEnd.push_back(TIFFGetStrileOffset(tiff, 0) + TIFFGetStrileByteCount(tiff, 0));
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return layout;
}

void putLong(std::vector<uint8_t>& bytes, uint64_t at, uint32_t value) {
    std::memcpy(&bytes[at], &value, 4); // the fixtures write little-endian files
}

// The offset of the value of `tag` in the directory at `directory`.
uint64_t tagValue(const std::vector<uint8_t>& bytes, uint64_t directory, uint16_t tag) {
    uint16_t entries = 0;
    std::memcpy(&entries, &bytes[directory], 2);
    for (uint16_t i = 0; i < entries; ++i) {
        uint64_t entry = directory + 2 + 12 * i;
        uint16_t found = 0;
        std::memcpy(&found, &bytes[entry], 2);
        if (found == tag)
            return entry + 8;
    }
    return 0;
}

struct Damage {
    const char* name;
    // Damages the file's bytes; returns the first page that cannot be whole (0-based).
    uint32_t (*apply)(std::vector<uint8_t>& bytes, const Layout& layout);
    bool countsAll; // the chain is intact: the count is the file's pages
};

uint32_t cutAt(std::vector<uint8_t>& bytes, const Layout& layout, size_t percent) {
    size_t cut = bytes.size() * percent / 100;
    bytes.resize(cut);
    uint32_t whole = 0;
    while (whole < layout.directory.size() && layout.directoryEnd[whole] <= cut &&
           layout.stripEnd[whole] <= cut)
        ++whole;
    return whole;
}

const Damage kDamages[] = {
    {"cut_at_10_percent", [](auto& b, const Layout& l) { return cutAt(b, l, 10); }, false},
    {"cut_at_50_percent", [](auto& b, const Layout& l) { return cutAt(b, l, 50); }, false},
    {"cut_at_99_percent", [](auto& b, const Layout& l) { return cutAt(b, l, 99); }, false},
    {"link_past_the_end",
     [](auto& b, const Layout& l) {
         putLong(b, l.directoryEnd[11] - 4, uint32_t(b.size() + 5000));
         return 12u;
     },
     false},
    {"link_back_into_the_chain",
     [](auto& b, const Layout& l) {
         putLong(b, l.directoryEnd[20] - 4, uint32_t(l.directory[3]));
         return 21u;
     },
     false},
    {"strip_past_the_end",
     [](auto& b, const Layout& l) {
         putLong(b, tagValue(b, l.directory[7], TIFFTAG_STRIPOFFSETS), uint32_t(b.size() + 10));
         return 7u;
     },
     true},
    {"strip_cut_short",
     [](auto& b, const Layout& l) {
         uint64_t at = tagValue(b, l.directory[kPages - 1], TIFFTAG_STRIPBYTECOUNTS);
         uint32_t count = 0;
         std::memcpy(&count, &b[at], 4);
         putLong(b, tagValue(b, l.directory[kPages - 1], TIFFTAG_STRIPOFFSETS),
                 uint32_t(b.size() - count / 2));
         return kPages - 1;
     },
     true},
};

void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.name;
}

class DamagedChains : public testing::TestWithParam<Damage> {};

// As an import does it: the count, then every page in turn until one fails.
TEST_P(DamagedChains, LoadingStopsAtTheDamagedPageAndNamesIt) {
    std::string good = writePages(std::string(GetParam().name) + "-good.tif");
    ASSERT_FALSE(good.empty());
    Layout layout = layoutOf(good);
    ASSERT_EQ(layout.directory.size(), kPages);
    std::vector<uint8_t> bytes = fixtures::ReadBytes(good);
    uint32_t damaged = GetParam().apply(bytes, layout);
    ASSERT_LT(damaged, kPages);
    std::string path = fixtures::ScratchPath(std::string(GetParam().name) + ".tif");
    fixtures::WriteBytes(path, bytes);
    std::string named = "Page " + std::to_string(damaged + 1) + ":";

    qb::CaptureSinks sinks;
    int32_t pages = Plexi_PageCount(path.c_str());
    EXPECT_EQ(pages, GetParam().countsAll ? int32_t(kPages) : int32_t(damaged + 1));
    if (!GetParam().countsAll) {
        ASSERT_EQ(sinks.messageBoxes().size(), 1u);
        EXPECT_EQ(sinks.messageBoxes()[0].text.rfind(named + " ", 0), 0u)
            << sinks.messageBoxes()[0].text;
    }
    for (int32_t page = 0; page < pages; ++page) {
        sinks.clear();
        qb::GlobalHandle dib(Plexi_LoadDIB(path.c_str(), page, nullptr));
        if (uint32_t(page) < damaged) {
            ASSERT_TRUE(dib) << "page " << page;
            fixtures::LockedDib view(dib.get());
            EXPECT_EQ(view.header().biWidth, 16 + page);
            EXPECT_TRUE(sinks.messageBoxes().empty()) << sinks.messageBoxes()[0].text;
            continue;
        }
        EXPECT_FALSE(dib) << "page " << page;
        ASSERT_FALSE(sinks.messageBoxes().empty());
        EXPECT_EQ(sinks.messageBoxes().back().text.rfind(named, 0), 0u)
            << sinks.messageBoxes().back().text;
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedChains, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& info) {
                             return std::string(info.param.name);
                         });

// One page of `bytes` stored bytes claiming width x height pixels, written by hand: libtiff will
// not write such a page.
std::string claimingPage(const std::string& name, uint16_t compression, uint16_t bits,
                         uint32_t width, uint32_t height, size_t bytes) {
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    const uint32_t dataAt = 8 + 2 + 8 * 12 + 4;
    const Entry entries[] = {
        {256, 4, 1, width}, {257, 4, 1, height}, {258, 3, 1, bits},   {259, 3, 1, compression},
        {262, 3, 1, 0},     {273, 4, 1, dataAt}, {278, 4, 1, height}, {279, 4, 1, uint32_t(bytes)}};
    std::vector<uint8_t> file = {'I', 'I', 42, 0, 8, 0, 0, 0, 8, 0};
    for (const Entry& e : entries) {
        uint8_t raw[12];
        std::memcpy(raw, &e.tag, 2);
        std::memcpy(raw + 2, &e.type, 2);
        std::memcpy(raw + 4, &e.count, 4);
        std::memcpy(raw + 8, &e.value, 4);
        file.insert(file.end(), raw, raw + 12);
    }
    file.resize(file.size() + 4 + bytes, 0);
    std::string path = fixtures::ScratchPath(name);
    fixtures::WriteBytes(path, file);
    return path;
}

struct Claim {
    const char* name;
    uint16_t compression, bits;
    uint32_t width, height;
    size_t bytes;
};

// A 134-byte Group 4 file that claims a page of 60000 x 60000 pixels, and its kin: refused before
// any decoding, with the reason. The copy gives up the same way and leaves no file.
TEST(HugeClaims, PagesWhoseDataCannotHoldThemAreRefusedWithTheReason) {
    const Claim claims[] = {
        {"group4", COMPRESSION_CCITTFAX4, 1, 60000, 60000, 24},
        {"lzw", COMPRESSION_LZW, 8, 30000, 30000, 24},
        {"deflate", COMPRESSION_ADOBE_DEFLATE, 8, 30000, 30000, 100},
        {"uncompressed", COMPRESSION_NONE, 8, 20000, 20000, 5000},
    };
    for (const Claim& c : claims) {
        SCOPED_TRACE(c.name);
        std::string path = claimingPage(std::string(c.name) + ".tif", c.compression, c.bits,
                                        c.width, c.height, c.bytes);
        std::string copy = fixtures::ScratchPath(std::string(c.name) + "-copy.tif");
        qb::CaptureSinks sinks;
        EXPECT_FALSE(qb::GlobalHandle(Plexi_LoadDIB(path.c_str(), 0, nullptr)));
        EXPECT_EQ(Plexi_SaveTIFF(path.c_str(), 0, copy.c_str()), 0);
        EXPECT_TRUE(fixtures::ReadBytes(copy).empty());
        // Messages about the file itself (the copy also says that it never writes LZW).
        std::vector<std::string> aboutFile;
        for (const qb::MessageBoxRequest& box : sinks.messageBoxes())
            if (box.caption == path + " Error")
                aboutFile.push_back(box.text);
        ASSERT_EQ(aboutFile.size(), 2u);
        for (const std::string& text : aboutFile)
            EXPECT_NE(text.find("claims " + std::to_string(c.width) + " x " +
                                std::to_string(c.height) + " pixels"),
                      std::string::npos)
                << text;
        EXPECT_EQ(aboutFile[0].rfind("Page 1: ", 0), 0u) << "the load names the page";
    }
    // A blank Group 4 page takes about a bit a row: the bound lets the largest real ones through.
    TiffPage blank = fixtures::Page(2000, 3000, PHOTOMETRIC_MINISWHITE, 1);
    blank.compression = COMPRESSION_CCITTFAX4;
    blank.samples.assign(size_t(250) * 3000, 0);
    std::string path = fixtures::ScratchPath("blank.tif");
    ASSERT_TRUE(fixtures::WriteTiff(path, {blank}));
    qb::CaptureSinks sinks;
    EXPECT_TRUE(qb::GlobalHandle(Plexi_LoadDIB(path.c_str(), 0, nullptr)));
    EXPECT_TRUE(sinks.messageBoxes().empty());
}

} // namespace
