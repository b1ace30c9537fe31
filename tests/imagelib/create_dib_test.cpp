// CreateDib: bit count by request, header fields, block size, refusals.
#include "page_loading.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

namespace {

struct DibCase {
    unsigned requested;
    uint16_t bitCount;
};

void PrintTo(const DibCase& c, std::ostream* os) {
    *os << c.requested << " bits requested, " << c.bitCount << " given";
}

// Names each instantiation after its request, such as requested_32, so every request may appear
// only once in the Values list, since gtest rejects two tests with the same name.
std::string caseName(const testing::TestParamInfo<DibCase>& info) {
    return "requested_" + std::to_string(info.param.requested);
}

class CreateDibDepths : public testing::TestWithParam<DibCase> {};

TEST_P(CreateDibDepths, HeaderAndBlockFollowTheBitCount) {
    const int width = 5, height = 3;
    qb::GlobalHandle dib(plexi::CreateDib(width, height, GetParam().requested));
    ASSERT_TRUE(dib);
    fixtures::LockedDib view(dib.get());
    const qb::BITMAPINFOHEADER& h = view.header();
    uint16_t bits = GetParam().bitCount;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, width);
    EXPECT_EQ(h.biHeight, height);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, bits);
    EXPECT_EQ(h.biCompression, qb::BI_RGB);
    // The expected image size has no row padding: at 24 bits a 5 x 3 page gives 5 * 24 * 3 / 8 =
    // 45, and at 1 bit the integer division gives 15 / 8 = 1.
    EXPECT_EQ(h.biSizeImage, uint32_t(width * bits * height / 8));
    EXPECT_EQ(h.biClrUsed, 0u);
    EXPECT_EQ(h.biXPelsPerMeter, 0);
    // There are four bytes per colour-table entry and 2^bits entries up to 8 bits, so 1 bit gives
    // 8 bytes, 4 bits give 64 and 8 bits give 1024. A 24-bit DIB has no table.
    size_t table = bits <= 8 ? 4u << bits : 0;
    // The block must be exactly the 40-byte header, the table and DibRowStride bytes per row, with
    // nothing spare.
    EXPECT_EQ(GlobalSize(dib.get()), 40 + table + qb::DibRowStride(width, bits) * height);
    EXPECT_EQ(GlobalLockCount(dib.get()), 1u); // only our view's lock: returned unlocked
}

INSTANTIATE_TEST_SUITE_P(Requests, CreateDibDepths,
                         testing::Values(DibCase{0, 1}, DibCase{1, 1}, DibCase{2, 4}, DibCase{4, 4},
                                         DibCase{5, 8}, DibCase{8, 8}, DibCase{9, 24},
                                         DibCase{24, 24},
                                         // deeper requests are 24-bit, never a 4-bit block that
                                         // a decoder would overrun
                                         DibCase{32, 24}, DibCase{48, 24}),
                         caseName);

// A width or height of zero or below yields no block at all.
TEST(CreateDib, RefusesEmptyNegativeAndAbsurdSizes) {
    EXPECT_EQ(plexi::CreateDib(0, 10, 8), nullptr);
    EXPECT_EQ(plexi::CreateDib(10, 0, 8), nullptr);
    EXPECT_EQ(plexi::CreateDib(-1, 10, 8), nullptr);
    // Each side fits an int, but the pixel count 2^30 * 2^30 = 2^60 overflows 32-bit arithmetic.
    EXPECT_EQ(plexi::CreateDib(1 << 30, 1 << 30, 24), nullptr);
    EXPECT_EQ(plexi::CreateDib(int64_t(1) << 40, 1, 1), nullptr);
}

} // namespace
