/*
 * Tests the built-in metrics of the fourteen standard fonts, which FindStandardFont looks up by
 * exact name, together with the conversions between Unicode, WinAnsi and host text. The
 * HostToWinAnsi cases set the host code page through HostLocale.
 */
#include "font_test_support.h"
#include "fonts/standard_fonts.h"

#include <gtest/gtest.h>

using namespace qbhost;

namespace {

// One expected advance width: the font, a one-byte code, and the width in glyph units.
struct WidthCase {
    const char* font;
    unsigned char code;
    int width;
};

// Widths of the standard fonts' well-known metrics, WinAnsi codes for the Latin ones.
const WidthCase kWidths[] = {
    {"Helvetica", 'A', 667},      {"Helvetica", ' ', 278},     {"Helvetica", 0xE9, 556},
    {"Helvetica-Bold", 'W', 944}, {"Times-Roman", 'A', 722},   {"Times-BoldItalic", 'm', 778},
    {"Courier", 'i', 600},        {"Courier-Bold", 0xC4, 600}, {"Helvetica", 0x80, 556}, // Euro
    {"Times-Roman", 0x97, 1000},                                                         // emdash
    {"Symbol", 0x61, 631}, // alpha, by the built-in encoding
    {"ZapfDingbats", 0x21, 974},
};

TEST(StandardFonts, WidthsComeFromTheAfmMetricsByEncoding) {
    for (const auto& c : kWidths) {
        const StandardFontMetrics* m = FindStandardFont(c.font);
        ASSERT_NE(m, nullptr) << c.font;
        // widths is indexed directly by the byte code, so Symbol and ZapfDingbats are read through
        // their own built-in codes.
        EXPECT_EQ(m->widths[c.code], c.width) << c.font << " code " << int(c.code);
    }
}

TEST(StandardFonts, FourteenNamesExactlyAsWritten) {
    const char* names[] = {
        "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
        "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
        "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
        "Symbol",      "ZapfDingbats"};
    for (const char* name : names) {
        const StandardFontMetrics* m = FindStandardFont(name);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_STREQ(m->name, name);
        EXPECT_LT(m->bbox[1], 0) << name; // descends below the baseline
        EXPECT_GT(m->bbox[3], 600) << name;
    }
    // Names are compared whole and exactly, so a different case, a trailing space, a family
    // without a style and the empty string all miss.
    for (const char* other : {"helvetica", "Arial", "Times", "Helvetica ", ""})
        EXPECT_EQ(FindStandardFont(other), nullptr) << other;
    EXPECT_TRUE(FindStandardFont("Symbol")->symbolic);
    EXPECT_FALSE(FindStandardFont("Times-Italic")->symbolic);
    EXPECT_NE(FindStandardFont("Times-Italic")->flags & 64, 0); // italic
}

TEST(StandardFonts, WinAnsiCodesOfUnicode) {
    struct {
        char32_t cp;
        int code;
    } cases[] = {{U'A', 'A'},       {U'\u00E9', 0xE9}, {U'\u20AC', 0x80}, {U'\u2014', 0x97},
                 {U'\u0178', 0x9F}, {U'\u0151', -1},   {U'\u65E5', -1},   {U'\u0080', -1}};
    // -1 marks a character that has no WinAnsi code.
    for (const auto& c : cases)
        EXPECT_EQ(WinAnsiCode(c.cp), c.code) << std::hex << uint32_t(c.cp);
    // Round trip: every code that WinAnsiToUnicode maps, meaning a non-zero result, must map back
    // to itself; zero marks an unmapped code, which is skipped.
    for (int code = 0x20; code < 0x100; ++code) {
        if (char32_t cp = WinAnsiToUnicode(code)) {
            EXPECT_EQ(WinAnsiCode(cp), code);
        }
    }
}

TEST(StandardFonts, HostTextToWinAnsiInEitherCodePage) {
    {
        qbtest::HostLocale locale("UTF-8", 1033);
        // Each character that cannot be converted becomes one '?' whatever its byte length, so a
        // three-byte UTF-8 character and a two-byte Shift-JIS one each give a single '?'.
        EXPECT_EQ(HostToWinAnsi("Caf\xC3\xA9 \xE2\x82\xAC 5"), "Caf\xE9 \x80 5");
        EXPECT_EQ(HostToWinAnsi("\xE6\x97\xA5x"), "?x"); // no Japanese in WinAnsi
        EXPECT_EQ(HostToWinAnsi("a\xFF"), "a?");         // invalid host text
    }
    qbtest::HostLocale locale("CP932", 1041);
    EXPECT_EQ(HostToWinAnsi("abc \x93\xfa"), "abc ?"); // 日 in Shift-JIS
}

} // namespace
