// zlib streams of every size class the window choice distinguishes decompress to what went in.
#include "support/deflate.h"

#include <gtest/gtest.h>
#include <string>
#include <zlib.h>

namespace {

std::string inflateAll(const std::string& stream, std::size_t expected) {
    std::string out(expected + 1, '\0');
    uLongf size = static_cast<uLongf>(out.size());
    int status = uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                            reinterpret_cast<const Bytef*>(stream.data()),
                            static_cast<uLong>(stream.size()));
    if (status != Z_OK)
        return "zlib status " + std::to_string(status);
    out.resize(size);
    return out;
}

// Content-like text repeated, with a byte that changes, so matches reach far back.
std::string sample(std::size_t size) {
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i)
        text += "q 1 0 0 1 " + std::to_string(i % 977) + " 0 cm /Im0 Do Q\n";
    text.resize(size);
    return text;
}

// The window (named in the stream's first byte) is the smallest that holds the data, from zlib's
// smallest to its largest.
TEST(Deflate, RoundTripsAtEverySize) {
    const struct {
        std::size_t size;
        int windowBits;
    } cases[] = {{0, 9},    {1, 9},     {40, 9},    {511, 9},    {512, 9},
                 {513, 10}, {4096, 12}, {4097, 13}, {70000, 15}, {1 << 20, 15}};
    for (const auto& c : cases) {
        std::size_t size = c.size;
        std::string data = sample(size);
        std::string stream = qbhost::Deflate(data);
        EXPECT_EQ(inflateAll(stream, data.size()), data) << size << " bytes";
        ASSERT_FALSE(stream.empty());
        EXPECT_EQ((static_cast<unsigned char>(stream[0]) >> 4) + 8, c.windowBits)
            << size << " bytes";
        if (size >= 4096) {
            EXPECT_LT(stream.size(), data.size() / 4) << size << " bytes";
        }
    }
}

TEST(Deflate, PiecesMakeOneStream) {
    std::string data = sample(300000);
    qbhost::Deflater deflater; // size unknown: zlib's default window
    for (std::size_t at = 0; at < data.size(); at += 7000)
        deflater.add(reinterpret_cast<const std::uint8_t*>(data.data()) + at,
                     std::min<std::size_t>(7000, data.size() - at));
    EXPECT_EQ(inflateAll(deflater.finish(), data.size()), data);
}

} // namespace
