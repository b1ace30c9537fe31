// The page-number formatter of header and footer texts: integer conversions as printf makes
// them, everything else as written, and never more than the buffer holds.
#include "stamping/header_footer.h"
#include "stamping/number_format.h"
#include "stamping/page_numbers.h"

#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using qbsupport::FormatPageNumber;

// Formats printf understands the same way: compared with snprintf for several numbers.
TEST(NumberFormat, IntegerConversionsMatchPrintf) {
    const char* formats[] = {
        "%d",   "%i",  "%u",   "%x",    "%X",     "%o",     "%5d",     "%-5d|",  "%05d",  "%+d",
        "% d",  "%#x", "%#X",  "%#o",   "%.3d",   "%8.3d",  "%-8.3x|", "%.0d",   "%+05d", "%hd",
        "%hhd", "%hu", "p%dq", "%d-%d", "%%%d%%", "%-+6d|", "%#.0o",   "%0-6d|", "% 05d", "%x%X%o",
    };
    const int32_t numbers[] = {0, 1, 10, 300, -7, 65535, 70000, INT32_MIN, INT32_MAX};
    for (const char* format : formats)
        for (int32_t n : numbers) {
            char expected[256];
            // Seven arguments, as the texts were always formatted.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat"
            std::snprintf(expected, sizeof expected, format, n, n, n, n, n, n, n);
#pragma GCC diagnostic pop
            EXPECT_EQ(FormatPageNumber(format, n, 1023), expected) << format << " " << n;
        }
}

// "l" is 32 bits wide, as on the system the texts come from: the number itself.
TEST(NumberFormat, LongModifierIsThirtyTwoBits) {
    EXPECT_EQ(FormatPageNumber("%ld|%lx|%lu", -7, 1023), "-7|fffffff9|4294967289");
}

TEST(NumberFormat, OtherConversionsStayAsWritten) {
    struct {
        const char* format;
        const char* expected;
    } cases[] = {
        {"%s", "%s"},
        {"page %n of %d", "page %n of 4"},
        {"%5.1f|%e|%c|%p", "%5.1f|%e|%c|%p"},
        {"%*d|%.*d", "%*d|%.*d"},
        {"%lld|%jd|%zd|%I64d", "%lld|%jd|%zd|%I64d"},
        {"100%", "100%"},
        {"%", "%"},
        {"%-", "%-"},
        {"%5", "%5"},
        {"%%d", "%d"},
        {"%1$d", "%1$d"},
        {"no conversions", "no conversions"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatPageNumber(c.format, 4, 1023), c.expected) << c.format;
}

TEST(NumberFormat, OutputIsBounded) {
    // A huge width fills the buffer and stops, one byte past the limit for the caller's cut.
    EXPECT_EQ(FormatPageNumber("%2000000000d", 5, 1023), std::string(1024, ' '));
    EXPECT_EQ(FormatPageNumber("%99999999999999999999999d", 5, 10), std::string(11, ' '));
    EXPECT_EQ(FormatPageNumber("%.5000d", 5, 1023), std::string(1024, '0'));
    // Width and precision keep their meaning however small the limit.
    EXPECT_EQ(FormatPageNumber("%99.49d", 5, 9), std::string(10, ' '));
    EXPECT_EQ(FormatPageNumber("%-99.49d", 5, 9), std::string(10, '0'));
    std::string many;
    for (int i = 0; i < 600; ++i)
        many += "%d";
    EXPECT_EQ(FormatPageNumber(many, 12, 1023).size(), 1024u);
}

class HostCodePageTexts : public ::testing::Test {
protected:
    void TearDown() override { qb::SetHostCodePage(saved_); }
    std::string saved_ = qb::HostCodePage();
};

TEST_F(HostCodePageTexts, LongTextsAreCutAtACharacterBoundary) {
    // 1022 ASCII bytes, then a character of two (CP932) or three (UTF-8) bytes across the limit.
    struct {
        const char* codePage;
        std::string wide;
    } cases[] = {{"CP932", "\x83\x41"}, {"UTF-8", "\xE3\x82\xA2"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(qb::SetHostCodePage(c.codePage));
        std::string text = std::string(1022, 'a') + c.wide + "tail";
        for (bool format : {false, true}) {
            std::string cut = qbsupport::HeaderFooterText(text, format, 1);
            EXPECT_EQ(cut, std::string(1022, 'a')) << c.codePage << format;
        }
        qbsupport::PageNumberStyle style;
        style.prefix = std::string(126, 'p') + c.wide;
        EXPECT_EQ(qbsupport::PageNumberText(style, 7), std::string(126, 'p')) << c.codePage;
        style.prefix = "p";
        style.suffix = c.wide;
        EXPECT_EQ(qbsupport::PageNumberText(style, 7), "p7" + c.wide) << c.codePage;
    }
}

} // namespace
