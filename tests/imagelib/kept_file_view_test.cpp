// The kept file's one mapping: our reads in any order return the file's bytes and fail past its
// end; libtiff mapping the file through it sees the same pages and strip bytes as libtiff opening
// the file itself.
#include "kept_file_view.h"
#include "support/fixtures.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <numeric>
#include <tiffio.h>
#include <vector>

namespace {

// i*7 alone repeats every 256 bytes; adding i/251 breaks that period, so a read landing a multiple
// of 256 bytes off still shows different bytes.
std::vector<uint8_t> patternBytes(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

TEST(KeptFileView, ReadsTheFileBytesInAnyOrderAndFailsPastTheEnd) {
    // The extra 17 bytes keep the end off a 4096-byte boundary.
    const size_t size = 100 * 1024 + 17;
    std::vector<uint8_t> bytes = patternBytes(size);
    std::string path = fixtures::ScratchPath("view.bin");
    fixtures::WriteBytes(path, bytes);
    plexi::KeptFileView file(::open(path.c_str(), O_RDONLY | O_CLOEXEC), size);

    struct Case {
        const char* what;
        uint64_t offset;
        size_t count;
        bool ok;
    };
    // Offsets jump back and forth; a read is expected to fail once offset plus count passes the
    // size, while zero bytes at the very end succeed.
    const Case cases[] = {
        {"two bytes at the start", 0, 2, true},
        {"across a page's end", 4096 - 3, 8, true},
        {"back near the start", 5, 40, true},
        {"large", 1000, 50000, true},
        {"a directory's worth far on", 90000, 200, true},
        {"the last bytes", size - 9, 9, true},
        {"one byte past the end", size - 9, 10, false},
        {"large, past the end", size - 20000, 20001, false},
        {"at the end", size, 1, false},
        {"far past the end", uint64_t(1) << 40, 4, false},
        {"nothing at the end", size, 0, true},
        {"the first byte again", 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One guard byte past the count shows that no read, failed or not, writes beyond it.
        std::vector<uint8_t> out(c.count + 1, 0xEE);
        ASSERT_EQ(file.ReadAt(c.offset, out.data(), c.count), c.ok);
        EXPECT_EQ(out.back(), 0xEE) << "nothing written beyond the count";
        if (c.ok && c.count > 0) {
            EXPECT_TRUE(std::equal(out.begin(), out.end() - 1,
                                   bytes.begin() + static_cast<std::ptrdiff_t>(c.offset)));
        }
    }
}

// The first strip's raw bytes, or empty when libtiff gives no positive size or reads short.
std::vector<uint8_t> rawStrip(TIFF* tiff) {
    tmsize_t size = TIFFRawStripSize(tiff, 0);
    std::vector<uint8_t> out(size > 0 ? static_cast<size_t>(size) : 0);
    if (size <= 0 || TIFFReadRawStrip(tiff, 0, out.data(), size) != size)
        out.clear();
    return out;
}

TEST(KeptFileView, LibtiffThroughItReadsWhatItReadsFromTheFile) {
    // Pages of one strip each, small and large: directories and strips near and far apart.
    std::vector<fixtures::TiffPage> pages;
    // Small and large widths alternate, so directories and strips lie both close together and far
    // apart.
    for (uint32_t width : {16u, 3000u, 40u, 2000u}) {
        fixtures::TiffPage page = fixtures::Page(width, 20, PHOTOMETRIC_MINISBLACK);
        page.samples.resize(size_t(width) * 20);
        // Each page counts up from its own width, wrapping at 256, so pages differ in content.
        std::iota(page.samples.begin(), page.samples.end(), uint8_t(width));
        pages.push_back(page);
    }
    std::string path = fixtures::ScratchPath("view.tif");
    ASSERT_TRUE(fixtures::WriteTiff(path, pages));
    std::vector<uint8_t> bytes = fixtures::ReadBytes(path);

    plexi::KeptFileView file(::open(path.c_str(), O_RDONLY | O_CLOEXEC), bytes.size());
    // The same file opened through the mapping and by libtiff directly, to be compared page by
    // page.
    TIFF* viewed = file.OpenTiff(path.c_str(), nullptr);
    TIFF* plain = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(viewed, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_GE(TIFFFileno(viewed), 0) << "stored strips map the descriptor themselves";
    EXPECT_EQ(TIFFNumberOfDirectories(viewed), pages.size());
    // Backwards, so that each directory is found by offset, not by the next link alone.
    for (tdir_t page = static_cast<tdir_t>(pages.size()); page-- > 0;) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(TIFFSetDirectory(plain, page));
        // The plain handle supplies each page's directory offset, which the mapped handle jumps to
        // directly.
        ASSERT_TRUE(TIFFSetSubDirectory(viewed, TIFFCurrentDirOffset(plain)));
        uint32_t width = 0;
        TIFFGetField(viewed, TIFFTAG_IMAGEWIDTH, &width);
        EXPECT_EQ(width, pages[page].width);
        std::vector<uint8_t> strip = rawStrip(viewed);
        EXPECT_FALSE(strip.empty());
        // Raw strip bytes must match exactly between the two handles.
        EXPECT_EQ(strip, rawStrip(plain));
    }
    TIFFClose(viewed);
    TIFFClose(plain);
}

} // namespace
