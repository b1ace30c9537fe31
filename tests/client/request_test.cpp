/*
 * Tests the client's request encoding, its reply and progress decoding, and its table of which
 * arguments of each command are file paths. A request is expected as the text header
 * "ACROBAT-PLUGIN-CALL:<total>:<command>", a NUL, then every argument with its own NUL. A reply
 * header is a 38-byte field that names RET_OK or RET_NG and gives a length right-aligned in ten
 * characters. Progress text sits at offset 20, just past the shared prefix. The area-size cases
 * tie request size and reply size together: the area never gets smaller than the reply needs.
 */
#include "client/call_request.h"
#include "client/path_fields.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using namespace qbclient;

// Takes an explicit length so that embedded NULs survive; a vector built from the C string alone
// would stop at the first NUL.
std::vector<uint8_t> Bytes(const char* text, std::size_t size) {
    return std::vector<uint8_t>(text, text + size);
}

TEST(RequestTest, PageCountRequestIsFortyBytesWithTwelveArgumentBytes) {
    std::vector<uint8_t> request = BuildRequest(1003, {"/data/x.pdf"});
    // sizeof counts the literal's closing NUL, which ends the path: 27 header bytes, NUL, 11 path
    // bytes and NUL make 40.
    const char expected[] = "ACROBAT-PLUGIN-CALL:40:1003\0/data/x.pdf";
    ASSERT_EQ(request.size(), 40u);
    EXPECT_EQ(request, Bytes(expected, sizeof expected));
}

// The total is part of its own header, so one more digit in it grows the request by one byte. Last
// case: 27-byte header and NUL give 28, then "in.tif", "" and "out.pdf" add 7 + 1 + 8 = 16 for 44;
// the empty argument still takes one NUL.
TEST(RequestTest, TotalSizeCountsItsOwnDigits) {
    struct Case {
        int command;
        std::vector<std::string> args;
        std::string header;
        std::size_t total;
    } cases[] = {
        {2069, {}, "ACROBAT-PLUGIN-CALL:28:2069", 28},
        // 20 + 2 + 5 + 1 + 71 = 99: two digits still fit.
        {1002, {std::string(64, 'a'), "Title"}, "ACROBAT-PLUGIN-CALL:99:1002", 99},
        // One byte more needs a third digit, which makes it 101.
        {1002, {std::string(65, 'a'), "Title"}, "ACROBAT-PLUGIN-CALL:101:1002", 101},
        {2055, {"in.tif", "", "out.pdf"}, "ACROBAT-PLUGIN-CALL:44:2055", 44},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> request = BuildRequest(c.command, c.args);
        EXPECT_EQ(request.size(), c.total) << c.header;
        // Read as a C string, this stops at the NUL after the header.
        std::string header(reinterpret_cast<const char*>(request.data()));
        EXPECT_EQ(header, c.header);
        std::size_t at = header.size() + 1;
        for (const std::string& arg : c.args) {
            // Stops the loop before a C-string read could run past the end of the request.
            ASSERT_LE(at + arg.size() + 1, request.size());
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(request.data() + at)), arg);
            at += arg.size() + 1;
        }
        // Nothing may follow the last argument's NUL.
        EXPECT_EQ(at, request.size());
    }
}

// The cases expect leading blanks and one sign to be skipped, reading to stop at the first
// non-digit, 0 when no digit comes first, and an overflow to clamp to LLONG_MAX.
TEST(RequestTest, NumbersReadFromLeadingDigits) {
    struct Case {
        const char* text;
        long long value;
    } cases[] = {{"612", 612},
                 {"  -5x", -5},
                 {"+7", 7},
                 {"", 0},
                 {"abc", 0},
                 {"12 34", 12},
                 {"99999999999999999999999", LLONG_MAX}};
    for (const Case& c : cases)
        EXPECT_EQ(LeadingNumber(c.text), c.value) << c.text;
}

TEST(RequestTest, AreaIsSizedForBitmapRepliesAndBounded) {
    EXPECT_EQ(CallAreaSize(1003, {"/x.pdf"}, 0), kDefaultAreaSize);
    // 38 header bytes plus a 513-byte reply block; the caller's 100 is raised to that.
    EXPECT_EQ(CallAreaSize(1003, {"/x.pdf"}, 100), 38u + 513u); // room for a reply text
    // 2201 at 2000 x 1500: 40 + 6000 * 1500 bytes after the reply header.
    std::vector<std::string> view = {"/x.pdf", "0", "2000", "1500", "65536", "0", "0"};
    // 6000 bytes per row is 2000 pixels at three bytes each; a bitmap reply also needs 40 bytes
    // ahead of its rows.
    EXPECT_EQ(CallAreaSize(2201, view, 0), 38u + 40u + 6000u * 1500u);
    EXPECT_EQ(CallAreaSize(2201, view, 1000), 38u + 40u + 6000u * 1500u); // never smaller
    // A requested size larger than the reply needs is kept.
    EXPECT_EQ(CallAreaSize(2201, view, 64u << 20), 64u << 20);
    // 1051's thumbnail fits its box: 101 x 100 pixels, rows of 304 bytes.
    EXPECT_EQ(ReplyBytesNeeded(1051, {"/x.pdf", "1", "101", "100"}), 40u + 304u * 100u);
    // A zero size or missing size fields need no reply bytes.
    EXPECT_EQ(ReplyBytesNeeded(1051, {"/x.pdf", "1", "0", "100"}), 0u);
    EXPECT_EQ(ReplyBytesNeeded(1051, {"/x.pdf", "1"}), 0u);
    // A bitmap too large to allocate gives 0 instead of a size: 100000 x 100000 pixels would be 30
    // billion bytes.
    EXPECT_EQ(CallAreaSize(2201, {"/x.pdf", "0", "100000", "100000"}, 0), 0u);
    EXPECT_EQ(CallAreaSize(2201, {"/x.pdf", "0", "99999999999", "9"}, 0), 0u);
}

// The cases require the exact uppercase prefix, RET_OK or RET_NG, a colon and at least one digit
// in the length field; anything else, the request's own header included, parses to nothing.
TEST(RequestTest, ReplyHeaderParsing) {
    struct Case {
        const char* header;
        bool valid;
        bool ok;
        int32_t length;
    } cases[] = {
        {"ACROBAT-PLUGIN-CALL:RET_OK:        12", true, true, 12},
        {"ACROBAT-PLUGIN-CALL:RET_NG:         0", true, false, 0},
        {"ACROBAT-PLUGIN-CALL:RET_OK:1234567890", true, true, 1234567890},
        {"ACROBAT-PLUGIN-CALL:RET_XX:        12", false, false, 0},
        {"acrobat-plugin-call:RET_OK:        12", false, false, 0},
        {"ACROBAT-PLUGIN-CALL:RET_OK         12", false, false, 0},
        {"ACROBAT-PLUGIN-CALL:RET_OK:          ", false, false, 0},
        {"ACROBAT-PLUGIN-CALL:40:1003", false, false, 0}, // still the request
    };
    for (const Case& c : cases) {
        // Zeroed, so every header is followed by a NUL.
        uint8_t area[64] = {};
        std::memcpy(area, c.header, std::strlen(c.header));
        auto header = ParseReplyHeader(area, sizeof area);
        ASSERT_EQ(header.has_value(), c.valid) << c.header;
        if (header) {
            EXPECT_EQ(header->ok, c.ok);
            EXPECT_EQ(header->length, c.length);
        }
    }
    uint8_t tooSmall[37] = {};
    // One byte short of the 38-byte header field.
    EXPECT_FALSE(ParseReplyHeader(tooSmall, sizeof tooSmall));
}

// Progress is a newline, '%' and digits, or a newline and FIN for 100. Each length counts the
// literal's NUL, so digits must run right up to it; "\n%5x" fails on its x.
TEST(RequestTest, ProgressTextAtOffsetTwenty) {
    struct Case {
        const char* text; // written at offset 20
        std::size_t length;
        std::optional<int> percent;
    } cases[] = {
        {"\n%0", 4, 0},    {"\n%37", 5, 37},   {"\n%99", 5, 99},
        {"\nFIN", 5, 100}, {"40:1003", 8, {}}, {"\n%", 3, {}},
        {"\n%5x", 5, {}},  {"\nFI", 4, {}},    {"RET_OK:    ", 12, {}},
    };
    for (const Case& c : cases) {
        uint8_t area[64] = {};
        std::memcpy(area, "ACROBAT-PLUGIN-CALL:", 20);
        std::memcpy(area + 20, c.text, c.length);
        EXPECT_EQ(ParseProgress(area, sizeof area), c.percent) << c.text;
    }
}

} // namespace

namespace {

// Encodes each field as its index plus a letter, taking the enum value as an index into "RWE".
std::string Uses(const std::vector<PathField>& fields) {
    std::string text;
    for (const PathField& f : fields)
        text += std::to_string(f.index) + "RWE"[static_cast<int>(f.use)];
    return text;
}

// In the first 2062 case the count 3 covers "a.pdf", "* 595" and "b.pdf"; the starred blank page
// yields no path, so only fields 3 and 5 are read.
TEST(PathFieldsTest, PathsOfEachCommandAndTheirUse) {
    std::vector<std::string> many(80, "x");
    struct Case {
        int command;
        std::vector<std::string> args;
        std::string uses; // index and R(ead), W(rite) or E(dit), in order
    } cases[] = {
        {1003, {"a.pdf"}, "0R"},
        {2067, {"a.pdf", "0"}, "0E"},
        {1001, {"a.pdf", "Title", "some/text"}, "0E"},
        {2051, {"a.pdf", "0", "1", "100", "out.bmp", "80"}, "0R4W"},
        {2055, {"in.tif", "out.pdf"}, "0R1W"},
        {2056, {"fonts.txt"}, "0W"},
        {2061, {"dest.pdf", "1", "0", "0", "2", "0", "src.pdf"}, "0E6R"},
        {2071, {"a.pdf", "1", "0", "1", "50", "logo.bmp", "tag"}, "0E5R"},
        {2091, {"marker", "out.pdf", "0"}, "1W"},
        {3000, many, "0E66R"},
        // Items of 2062: files, and blank pages that start with '*'.
        {2062, {"dest.pdf", "3", "1", "a.pdf", "* 595", "b.pdf", "0", "0", "0"}, "0E3R5R"},
        // A count larger than the arguments reaches no further than they do.
        {2062, {"dest.pdf", "99", "1", "a.pdf"}, "0E3R"},
        {2101, {"new.pdf", "2", "5", "0", "a.pdf", "b.pdf", "0     2     D"}, "0W4R5R"},
        {2101, {"new.pdf", "-4", "0", "1", "* 595"}, "0W"},
        // Fields past the end of a short request are not there to change.
        {2051, {"a.pdf", "0"}, "0R"},
        {1005, {"a.pdf"}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Uses(PathFields(c.command, c.args)), c.uses) << c.command;
}

TEST(PathFieldsTest, EveryCommandNamesItsPaths) {
    // Every command of the channel takes at least one file path.
    std::vector<std::string> many(100, "x");
// QB_COMMANDS expands this macro once per (number, name) pair, one expectation per command; 100
// arguments make sure every field a command could name is present.
#define QB_EXPECT_PATHS(number, name) EXPECT_FALSE(PathFields(number, many).empty()) << number;
    QB_COMMANDS(QB_EXPECT_PATHS)
#undef QB_EXPECT_PATHS
}

} // namespace
