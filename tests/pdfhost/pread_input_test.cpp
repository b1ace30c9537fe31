// The host's pread input reads as qpdf's own file input does, block edges and the end included.
#include "fixtures.h"

#include "model/pread_input.h"

#include <gtest/gtest.h>
#include <qpdf/FileInputSource.hh>

#include <fcntl.h>
#include <random>

namespace {

class PreadInput : public ::testing::Test {
protected:
    void SetUp() override {
        // Text with runs of CR and LF everywhere, and on both sides of the 64 KB block edges.
        std::mt19937 random(7);
        const char alphabet[] = "ab\r\n ";
        for (int i = 0; i < 200000; ++i)
            bytes += alphabet[random() % (random() % 3 == 0 ? 5 : 2)];
        for (std::size_t edge : {std::size_t(65536), std::size_t(131072)})
            bytes.replace(edge - 3, 6, "x\r\n\r\ny");
        // The file ends in CR LF LF, so the last line end runs into the end of the file.
        bytes += "tail\r\n\n";
        qbtest::WriteFile(path, bytes);
        ours = std::make_unique<qbhost::PreadInputSource>(::open(path.c_str(), O_RDONLY), path);
        theirs = std::make_unique<FileInputSource>(path.c_str());
    }
    qbtest::TempDir dir;
    std::string path = dir.file("input.bin");
    std::string bytes;
    // Both are held as InputSource, so the tests call only the interface the two share.
    std::unique_ptr<InputSource> ours, theirs;
};

} // namespace

TEST_F(PreadInput, LinesAndLineEndsAsQpdfFindsThem) {
    const qpdf_offset_t size = static_cast<qpdf_offset_t>(bytes.size());
    // The starts fall before, on and after each block edge, near the end, at the end, and nine
    // bytes past it.
    for (qpdf_offset_t start :
         {qpdf_offset_t(0), qpdf_offset_t(1), qpdf_offset_t(65530), qpdf_offset_t(65533),
          qpdf_offset_t(65535), qpdf_offset_t(65536), qpdf_offset_t(131070), size - 7, size - 2,
          size - 1, size, size + 9}) {
        SCOPED_TRACE(start);
        ours->seek(start, SEEK_SET);
        theirs->seek(start, SEEK_SET);
        // Both the returned offset and the position left behind are compared, so the two must also
        // agree on how much of a CR/LF run they skip.
        EXPECT_EQ(ours->findAndSkipNextEOL(), theirs->findAndSkipNextEOL());
        EXPECT_EQ(ours->tell(), theirs->tell());
        // The search above moved both sources, so each readLine starts again from the same offset.
        ours->seek(start, SEEK_SET);
        theirs->seek(start, SEEK_SET);
        if (start > size) { // a line would end before it starts: refused by both
            EXPECT_ANY_THROW(ours->readLine(40));
            EXPECT_ANY_THROW(theirs->readLine(40));
            continue;
        }
        // With a 40-byte cap, a long line is cut short, so the comparison covers both the cap and
        // the stop at a line end.
        EXPECT_EQ(ours->readLine(40), theirs->readLine(40));
        EXPECT_EQ(ours->tell(), theirs->tell());
    }
    // Line by line through the whole file, as a cross-reference table is read.
    ours->seek(0, SEEK_SET);
    theirs->seek(0, SEEK_SET);
    // The loop follows qpdf's position, and ASSERT stops it at the first mismatch instead of
    // letting it run on with the two sources apart.
    while (theirs->tell() < size) {
        ASSERT_EQ(ours->readLine(70), theirs->readLine(70));
        ASSERT_EQ(ours->tell(), theirs->tell());
    }
}

TEST_F(PreadInput, ReadsSeeksAndTheEnd) {
    // Each step seeks, reads into a zero-filled buffer, then compares the count, the bytes, the
    // position and the last offset. For example, 65530 with 12 bytes reads across the edge and
    // ends at 65542, and -5 from there lands on 65537. The steps past the end and the zero-length
    // read check the empty results.
    struct Step {
        qpdf_offset_t offset;
        int whence;
        std::size_t length;
    } steps[] = {
        {0, SEEK_SET, 10},     {65530, SEEK_SET, 12},    {-5, SEEK_CUR, 1},
        {0, SEEK_SET, 140000}, {-20, SEEK_END, 100},     {10, SEEK_END, 5},
        {3, SEEK_SET, 0},      {65535, SEEK_SET, 65537}, {30, SEEK_END, 70000},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.offset);
        ours->seek(step.offset, step.whence);
        theirs->seek(step.offset, step.whence);
        // Both buffers start as the same zeros, so bytes beyond what read returns compare equal
        // and only the bytes actually read can differ.
        std::string a(step.length, '\0'), b(step.length, '\0');
        ASSERT_EQ(ours->read(a.data(), a.size()), theirs->read(b.data(), b.size()));
        EXPECT_EQ(a, b);
        EXPECT_EQ(ours->tell(), theirs->tell());
        // getLastOffset is where the last read began, which a seek after it does not change.
        EXPECT_EQ(ours->getLastOffset(), theirs->getLastOffset());
    }
    EXPECT_ANY_THROW(ours->seek(-1, SEEK_SET));
    EXPECT_ANY_THROW(theirs->seek(-1, SEEK_SET));
    char c = 0;
    ours->seek(5, SEEK_SET);
    ours->read(&c, 1);
    // Reading at 5 moves to 6, and unreadCh steps back one byte to 5. This is checked on the
    // host's source only.
    ours->unreadCh(c);
    EXPECT_EQ(ours->tell(), 5);
}
