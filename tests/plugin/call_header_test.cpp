// Request headers and argument blocks as the plug-in reads them.
#include "channel/arguments.h"
#include "channel/request_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace qbsupport;

namespace {

// A request of `header`, its NUL and `argBytes` argument bytes, in an area of `areaSize`.
std::string Area(const std::string& header, std::size_t areaSize) {
    // The header is followed by exactly one NUL and then padded with 'x' up to areaSize, so no
    // further NUL appears in the argument bytes. An empty header gives an area whose first byte is
    // the NUL.
    std::string area = header;
    area.push_back('\0');
    area.resize(areaSize, 'x');
    return area;
}

// The whole string, padding included, is handed to the parser, so a declared size is checked
// against areaSize and not against the header text.
std::optional<RequestHeader> Parse(const std::string& area) {
    return ParseRequestHeader(reinterpret_cast<const uint8_t*>(area.data()), area.size());
}

} // namespace

// Each row gives a header and the size and command the parser must read from it. The last row
// shows the command saturating at INT32_MAX instead of wrapping.
TEST(CallHeader, AcceptedHeaders) {
    const struct {
        const char* header;
        int64_t size;
        int32_t command;
    } rows[] = {
        {"ACROBAT-PLUGIN-CALL:40:1003", 40, 1003},
        {"ACROBAT-PLUGIN-CALL::40::1003", 40, 1003},    // a run of colons is one separator
        {":::ACROBAT-PLUGIN-CALL:40:1003:", 40, 1003},  // leading and trailing ones are skipped
        {"ACROBAT-PLUGIN-CALL: +40:1003abc", 40, 1003}, // blanks, a sign, trailing junk
        {"ACROBAT-PLUGIN-CALL:40:-7", 40, -7},          // dispatched, and then unknown
        {"ACROBAT-PLUGIN-CALL:40:99999999999", 40, 2147483647},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.header);
        std::optional<RequestHeader> header = Parse(Area(row.header, 600));
        ASSERT_TRUE(header.has_value());
        // headerLength counts the header bytes only, without its NUL.
        EXPECT_EQ(header->headerLength, std::strlen(row.header));
        EXPECT_EQ(header->totalSize, row.size);
        EXPECT_EQ(header->command, row.command);
        // The argument length is the declared size minus the header and its NUL. For
        // "ACROBAT-PLUGIN-CALL:40:1003" (27 bytes) that is 40 - 27 - 1 = 12.
        EXPECT_EQ(header->argumentLength(), row.size - int64_t(std::strlen(row.header)) - 1);
    }
}

// A header is refused when its size or command is zero, when it does not have exactly three
// fields, or when the tag differs in case. It is also refused when a field has no digits, or when
// the size is negative, overflows, is smaller than the header plus its NUL (27 < 28), or exceeds
// the 600-byte area.
TEST(CallHeader, RefusedHeaders) {
    const char* rows[] = {
        "ACROBAT-PLUGIN-CALL:0:1003",    // size 0
        "ACROBAT-PLUGIN-CALL:40:0",      // command 0
        "ACROBAT-PLUGIN-CALL:40",        // two fields
        "ACROBAT-PLUGIN-CALL:40:1003:1", // four fields
        "acrobat-plugin-call:40:1003",   // the tag is case-sensitive
        "ACROBAT-PLUGIN-CALL:abc:1003",  // no digits
        "ACROBAT-PLUGIN-CALL:40: ",      // no digits
        "ACROBAT-PLUGIN-CALL:27:1003",   // does not cover the header and its NUL
        "ACROBAT-PLUGIN-CALL:-40:1003",  // negative
        "ACROBAT-PLUGIN-CALL:601:1003",  // larger than the area
        "ACROBAT-PLUGIN-CALL:9999999999999999999999:1003",
        "",
    };
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        EXPECT_FALSE(Parse(Area(row, 600)).has_value());
    }
}

// A size equal to the area (600) is accepted. An area with no NUL to end the header is refused,
// and so is a null pointer with length zero.
TEST(CallHeader, SizeMayReachTheAreaEndButAHeaderWithoutNulIsRefused) {
    EXPECT_TRUE(Parse(Area("ACROBAT-PLUGIN-CALL:600:1003", 600)).has_value());
    std::string noNul(600, 'A');
    EXPECT_FALSE(Parse(noNul).has_value());
    EXPECT_FALSE(ParseRequestHeader(nullptr, 0).has_value());
}

// LeadingNumber skips blanks and tabs, takes one optional sign, then reads digits up to the first
// non-digit. "- 1" gives 0 because the sign must be followed directly by a digit, text with no
// digits gives 0, and an overflowing number saturates at INT64_MAX.
TEST(CallHeader, LeadingNumbers) {
    const struct {
        const char* text;
        int64_t value;
    } rows[] = {
        {"12", 12}, {"  -5x", -5}, {"+7", 7},           {"", 0},
        {"x1", 0},  {"- 1", 0},    {"\t 300 400", 300}, {"99999999999999999999999", INT64_MAX}};
    for (const auto& row : rows)
        EXPECT_EQ(LeadingNumber(row.text), row.value) << row.text;
}

TEST(CallHeader, ArgumentsAreFoundWithinTheBlockOnly) {
    // Three strings; the channel puts one NUL after the block.
    const char block[] = "first\0second\0\0fourth";
    // Subtracting one leaves out the literal's own terminator, which then stands in for the
    // channel's extra NUL after the block.
    int32_t length = sizeof block - 1;
    // text(i) returns the i-th NUL-separated field. The empty field between "second" and "fourth"
    // counts as index 2.
    EXPECT_STREQ(ArgumentFields(block, length).text(0), "first");
    EXPECT_STREQ(ArgumentFields(block, length).text(1), "second");
    EXPECT_STREQ(ArgumentFields(block, length).text(2), "");
    EXPECT_STREQ(ArgumentFields(block, length).text(3), "fourth");
    // Indexes past the last field, a zero length and a null block all yield an empty string and
    // never read beyond the given length.
    EXPECT_STREQ(ArgumentFields(block, length).text(4), "");
    EXPECT_STREQ(ArgumentFields(block, length).text(40), "");
    EXPECT_STREQ(ArgumentFields(block, 0).text(0), "");
    EXPECT_STREQ(ArgumentFields(nullptr, 5).text(0), "");
    const char numbers[] = "12\0-3\0";
    // number(i) parses field i as a number, so "-3" gives -3. A field past the end gives 0.
    EXPECT_EQ(ArgumentFields(numbers, sizeof numbers - 1).number(1), -3);
    EXPECT_EQ(ArgumentFields(numbers, sizeof numbers - 1).number(2), 0);
}

TEST(CallHeader, WhateverTheBytesAnAcceptedRequestLiesInsideTheArea) {
    const char alphabet[] = "ACROBAT-PLUGIN-CALL::::0123456789  +-\t\0";
    // A fixed seed and a simple linear congruential step make every run produce the same 20000
    // areas.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        // Odd rounds start with the tag so that some areas parse; resize below cuts the tag again
        // when the drawn size is under 20.
        std::string area = round % 2 ? "ACROBAT-PLUGIN-CALL:" : "";
        std::size_t size = 1 + next() % 64;
        while (area.size() < size)
            area.push_back(alphabet[next() % (sizeof alphabet - 1)]);
        area.resize(size);
        std::optional<RequestHeader> header = Parse(area);
        if (!header)
            continue;
        ++accepted;
        // For every accepted area: the header's NUL lies inside the area, the argument length is
        // not negative, the declared size fits the area, and the command is non-zero.
        ASSERT_LT(header->headerLength, area.size());
        ASSERT_EQ(area[header->headerLength], '\0');
        ASSERT_GE(header->argumentLength(), 0);
        ASSERT_LE(static_cast<std::size_t>(header->totalSize), area.size());
        ASSERT_NE(header->command, 0);
    }
    // Without this check, a generator that never produced a valid header would let the loop pass
    // without testing anything.
    EXPECT_GT(accepted, 0) << "the generator should also make valid requests";
}
