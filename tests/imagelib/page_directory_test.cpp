// Group 4 pages of a multi-page file probed in any order, while the offsets of the pages already
// found are kept between calls.
#include "page_directory.h"
#include "support/fixtures.h"

#include "platform/global_memory.h"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <vector>

using fixtures::TiffPage;

namespace {

// Page i is a Group 4 page 10 + i pixels wide, so a page's width names it.
bool writePages(const std::string& path, uint32_t count, uint32_t firstWidth = 10,
                const char* mode = "w") {
    std::vector<TiffPage> pages;
    for (uint32_t i = 0; i < count; ++i) {
        TiffPage page = fixtures::Page(firstWidth + i, 3, PHOTOMETRIC_MINISWHITE, 1);
        page.compression = COMPRESSION_CCITTFAX4;
        page.samples.assign((size_t(firstWidth + i) + 7) / 8 * 3, 0x5a);
        pages.push_back(page);
    }
    return fixtures::WriteTiff(path, pages, mode);
}

// The probed page's width, or -1 when it was not handed over.
int32_t probedWidth(const std::string& path, int32_t page) {
    qb::GlobalHandle block(Plexi_LoadG4Data(path.c_str(), page, nullptr));
    if (!block)
        return -1;
    qb::GlobalLockGuard lock(block.get());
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

// Points page `page`'s link to the next directory at `target`; past the end of the file when
// `target` is 0.
bool linkAfter(const std::string& path, uint32_t page, uint32_t target = 0) {
    uint32_t offset = directoryOffset(path, page);
    std::vector<uint8_t> bytes = fixtures::ReadBytes(path);
    if (offset == 0 || offset + 2 > bytes.size())
        return false;
    uint16_t entries = 0;
    std::memcpy(&entries, &bytes[offset], 2);
    size_t link = offset + 2 + size_t{entries} * 12;
    if (target == 0)
        target = static_cast<uint32_t>(bytes.size()) + 1000;
    if (link + 4 > bytes.size())
        return false;
    std::memcpy(&bytes[link], &target, 4);
    fixtures::WriteBytes(path, bytes);
    return true;
}

// Each byte order and both offset sizes: every directory's link names the next page's directory,
// and the last one's is 0.
TEST(PageDirectory, LinksAreReadInTheFilesOwnLayout) {
    for (const char* mode : {"w", "wb", "w8", "wb8"}) {
        std::string path = fixtures::ScratchPath(std::string("links-") + mode + ".tif");
        ASSERT_TRUE(writePages(path, 4, 10, mode)) << mode;
        TIFF* tiff = TIFFOpen(path.c_str(), "rmh");
        ASSERT_NE(tiff, nullptr) << mode;
        for (uint32_t page = 0; page < 4; ++page) {
            uint64_t next = page < 3 ? directoryOffset(path, page + 1) : 0;
            EXPECT_EQ(plexi::NextDirectoryLink(tiff, directoryOffset(path, page)),
                      std::optional<uint64_t>(next))
                << mode << " page " << page;
        }
        EXPECT_EQ(plexi::NextDirectoryLink(tiff, uint64_t(1) << 40), std::nullopt)
            << "past the file";
        TIFFClose(tiff);
    }
}

// Each byte order and both offset sizes.
TEST(PageDirectory, PagesAreFoundInAnyOrder) {
    const std::vector<std::vector<int32_t>> orders = {
        {0, 1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1, 0}, {3, 3, 0, 6, 1, 5, 2, 4}, {6, 0, 6}};
    for (const char* mode : {"w", "wb", "w8", "wb8"}) {
        std::string path = fixtures::ScratchPath(std::string("pages-") + mode + ".tif");
        ASSERT_TRUE(writePages(path, 7, 10, mode)) << mode;
        for (const auto& order : orders) {
            for (int32_t page : order)
                EXPECT_EQ(probedWidth(path, page), 10 + page) << mode << " page " << page;
            EXPECT_EQ(probedWidth(path, 7), -1) << mode << ": one past the last page";
            EXPECT_EQ(probedWidth(path, 1000), -1) << mode;
        }
    }
}

TEST(PageDirectory, AChangedFileIsReadAfresh) {
    std::string path = fixtures::ScratchPath("rewritten.tif");
    ASSERT_TRUE(writePages(path, 6));
    for (int32_t page = 0; page < 6; ++page)
        ASSERT_EQ(probedWidth(path, page), 10 + page);

    // Fewer, wider pages under the same name: the pages kept from before say nothing of them.
    ASSERT_TRUE(writePages(path, 3, 40));
    EXPECT_EQ(probedWidth(path, 2), 42);
    EXPECT_EQ(probedWidth(path, 1), 41);
    EXPECT_EQ(probedWidth(path, 4), -1);

    // Another file between two pages of the first one.
    std::string other = fixtures::ScratchPath("other.tif");
    ASSERT_TRUE(writePages(other, 4, 70));
    EXPECT_EQ(probedWidth(other, 3), 73);
    EXPECT_EQ(probedWidth(path, 0), 40);
    EXPECT_EQ(probedWidth(other, 2), 72);

    // Same size, same inode, directories where they were: only the time says it changed.
    ASSERT_EQ(probedWidth(path, 0), 40);
    ASSERT_TRUE(dropFirstPage(path, 5));
    EXPECT_EQ(probedWidth(path, 0), 41);
    EXPECT_EQ(probedWidth(path, 1), 42);
    EXPECT_EQ(probedWidth(path, 2), -1);
}

TEST(PageDirectory, PagesBeforeABrokenLinkStillLoad) {
    std::string path = fixtures::ScratchPath("broken.tif");
    ASSERT_TRUE(writePages(path, 4));
    ASSERT_TRUE(linkAfter(path, 1));
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(probedWidth(path, 1), 11);
        EXPECT_EQ(probedWidth(path, 2), -1);
        EXPECT_EQ(probedWidth(path, 3), -1);
        EXPECT_EQ(probedWidth(path, 0), 10);
    }
}

TEST(PageDirectory, AChainThatLoopsBackEndsWhereItLoops) {
    std::string path = fixtures::ScratchPath("loop.tif");
    ASSERT_TRUE(writePages(path, 4));
    ASSERT_TRUE(linkAfter(path, 2, directoryOffset(path, 1))); // 0, 1, 2, then 1 again
    std::string copy = fixtures::ScratchPath("loop-copy.tif");
    fixtures::WriteBytes(copy, fixtures::ReadBytes(path));

    EXPECT_EQ(probedWidth(copy, 3), -1) << "walked from the first page";
    for (int32_t page = 0; page < 3; ++page)
        EXPECT_EQ(probedWidth(path, page), 10 + page);
    EXPECT_EQ(probedWidth(path, 3), -1) << "walked on from the kept pages";
    EXPECT_EQ(probedWidth(path, 2), 12);
}

} // namespace
