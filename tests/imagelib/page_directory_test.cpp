// Pages of a multi-page file found in any order, by the exports that take a page number, while
// the offsets of pages already found are kept between calls.
#include "support/fixtures.h"

#include "platform/global_memory.h"
#include "platform/sinks.h"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <vector>

using fixtures::TiffPage;

namespace {

// Page i is 10 + i pixels wide, so a page's width names it; 1-bit pages every third page.
bool writePages(const std::string& path, uint32_t count, uint32_t firstWidth = 10) {
    std::vector<TiffPage> pages;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t bits = i % 3 == 2 ? 1 : 8;
        TiffPage page = fixtures::Page(firstWidth + i, 3, PHOTOMETRIC_MINISBLACK, bits);
        page.samples.assign((size_t(firstWidth + i) * bits + 7) / 8 * 3, 0);
        pages.push_back(page);
    }
    return fixtures::WriteTiff(path, pages);
}

// The loaded page's width, or -1 when it did not load.
int32_t loadedWidth(const std::string& path, int32_t page) {
    qb::GlobalHandle dib(Plexi_LoadDIB(path.c_str(), page, nullptr));
    if (!dib)
        return -1;
    qb::GlobalLockGuard lock(dib.get());
    return reinterpret_cast<const qb::BITMAPINFOHEADER*>(lock.data())->biWidth;
}

// Where page `page`'s directory starts in the file.
uint32_t directoryOffset(const std::string& path, uint32_t page) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    uint32_t offset = 0;
    if (tiff && TIFFSetDirectory(tiff, static_cast<tdir_t>(page)))
        offset = static_cast<uint32_t>(TIFFCurrentDirOffset(tiff));
    if (tiff)
        TIFFClose(tiff);
    return offset;
}

// Rewrites the file with its first page left out of the chain: the same size, the directory of
// page 1 now counts as page 0. The modification time moves on by `seconds`.
bool dropFirstPage(const std::string& path, int seconds) {
    struct stat before {};
    uint32_t second = directoryOffset(path, 1);
    std::vector<uint8_t> bytes = fixtures::ReadBytes(path);
    if (second == 0 || bytes.size() < 8 || bytes[0] != 'I' || stat(path.c_str(), &before) != 0)
        return false;
    std::memcpy(&bytes[4], &second, 4); // little-endian, as the file says
    fixtures::WriteBytes(path, bytes);
    timespec times[2] = {before.st_atim, before.st_mtim};
    times[1].tv_sec += seconds;
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

TEST(PageDirectory, PagesLoadInAnyOrder) {
    std::string path = fixtures::ScratchPath("pages.tif");
    ASSERT_TRUE(writePages(path, 7));
    qb::CaptureSinks sinks;
    const std::vector<std::vector<int32_t>> orders = {
        {0, 1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1, 0}, {3, 3, 0, 6, 1, 5, 2, 4}, {6, 0, 6}};
    for (const auto& order : orders) {
        for (int32_t page : order) {
            SCOPED_TRACE(page);
            EXPECT_EQ(loadedWidth(path, page), 10 + page);
            EXPECT_EQ(Plexi_GetBPS(path.c_str(), page), page % 3 == 2 ? 1 : 8);
        }
        EXPECT_EQ(loadedWidth(path, 7), -1) << "one past the last page";
        EXPECT_EQ(loadedWidth(path, 1000), -1);
    }
    EXPECT_TRUE(sinks.messageBoxes().empty());
}

TEST(PageDirectory, ARewrittenFileIsReadAfresh) {
    std::string path = fixtures::ScratchPath("rewritten.tif");
    ASSERT_TRUE(writePages(path, 6));
    for (int32_t page = 0; page < 6; ++page)
        ASSERT_EQ(loadedWidth(path, page), 10 + page);

    // Fewer, wider pages under the same name: the pages kept from before say nothing of them.
    ASSERT_TRUE(writePages(path, 3, 40));
    EXPECT_EQ(loadedWidth(path, 2), 42);
    EXPECT_EQ(loadedWidth(path, 1), 41);
    EXPECT_EQ(loadedWidth(path, 4), -1);

    // Another file between two pages of the first one.
    std::string other = fixtures::ScratchPath("other.tif");
    ASSERT_TRUE(writePages(other, 4, 70));
    EXPECT_EQ(loadedWidth(other, 3), 73);
    EXPECT_EQ(loadedWidth(path, 0), 40);
    EXPECT_EQ(loadedWidth(other, 2), 72);

    // Same size, same inode, directories where they were: only the time says it changed.
    ASSERT_EQ(loadedWidth(path, 0), 40);
    ASSERT_TRUE(dropFirstPage(path, 5));
    EXPECT_EQ(loadedWidth(path, 0), 41);
    EXPECT_EQ(loadedWidth(path, 1), 42);
    EXPECT_EQ(loadedWidth(path, 2), -1);
}

} // namespace
