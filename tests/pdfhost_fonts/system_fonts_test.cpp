/*
 * Tests the system-font side of the font table: enumeration with its stop and error rules, the
 * attributes of a Latin font and of a Japanese font under different host code pages and languages,
 * and lookup of metric-compatible aliases. AttrsOf copies out a font's attribute record; tests
 * that need particular fonts skip when SysFontByName cannot find them.
 */
#include "font_test_support.h"

#include <gtest/gtest.h>

#include <new>
#include <set>
#include <stdexcept>
#include <vector>

using namespace qbapi;
using namespace qbtest;

namespace {

PDEFontAttrs AttrsOf(PDSysFont font) {
    PDEFontAttrs attrs{};
    FontTable().sysFontGetAttrs(font, &attrs, sizeof(attrs));
    return attrs;
}

TEST(SystemFonts, EnumerationListsEachFontOnceAndStopsWhenAsked) {
    std::vector<PDSysFont> all;
    FontTable().enumSysFonts(
        [](PDSysFont f, void* d) -> ASBool {
            static_cast<std::vector<PDSysFont>*>(d)->push_back(f);
            return true;
        },
        &all);
    ASSERT_GT(all.size(), 3u);
    // Each PostScript name must be new to the set, so no font is listed twice.
    std::set<std::string> names;
    for (PDSysFont f : all)
        EXPECT_TRUE(names.insert(AtomText(AttrsOf(f).psName)).second);

    int calls = 0;
    FontTable().enumSysFonts(
        [](PDSysFont, void* d) -> ASBool { return ++*static_cast<int*>(d) < 3; }, &calls);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(CodeOf([] { FontTable().enumSysFonts(nullptr, nullptr); }), err::kBadParameter);
    // Whatever a callback throws leaves the table only as a host error.
    EXPECT_EQ(CodeOf([] {
                  FontTable().enumSysFonts(
                      [](PDSysFont, void*) -> ASBool { throw std::runtime_error("callback"); },
                      nullptr);
              }),
              err::kGeneral);
    EXPECT_EQ(CodeOf([] {
                  FontTable().enumSysFonts(
                      [](PDSysFont, void*) -> ASBool { throw std::bad_alloc(); }, nullptr);
              }),
              err::kNoMemory);
}

TEST(SystemFonts, LatinFontAttributes) {
    PDSysFont sans = SysFontByName("LiberationSans");
    if (sans == nullptr)
        GTEST_SKIP() << "Liberation Sans is not installed";
    PDEFontAttrs a = AttrsOf(sans);
    EXPECT_EQ(AtomText(a.name), "LiberationSans");
    EXPECT_EQ(AtomText(a.platformName), "Liberation Sans");
    EXPECT_EQ(AtomText(a.type), "TrueType");
    EXPECT_EQ(AtomText(a.charSet), "Roman");
    EXPECT_EQ(AtomText(a.encoding), "WinAnsiEncoding");
    // 16.16 glyph units: the font's head box (-1114, -621 .. 2007 in its 2048-unit em).
    EXPECT_NEAR(a.fontBBox.left / 65536.0, -544, 1);
    EXPECT_NEAR(a.fontBBox.bottom / 65536.0, -303, 1);
    EXPECT_NEAR(a.fontBBox.top / 65536.0, 980, 1);
    // The 16.16 value has no fraction, so the top is rounded to whole units.
    EXPECT_EQ(a.fontBBox.top % 65536, 0);
    EXPECT_GT(a.ascent, 800);
    EXPECT_LT(a.descent, -150);
    // A smaller attribute record is filled only as far as it reaches.
    PDEFontAttrs small{};
    small.encoding = 0x1234;
    // The size passed ends just before encoding, so charSet, which lies before it, is filled while
    // the sentinel 0x1234 in encoding is left as it was.
    FontTable().sysFontGetAttrs(sans, &small, offsetof(PDEFontAttrs, encoding));
    EXPECT_EQ(small.encoding, 0x1234);
    EXPECT_EQ(AtomText(small.charSet), "Roman");
}

TEST(SystemFonts, JapaneseFontNamesAndEncodingFollowTheHost) {
    PDSysFont gothic = SysFontByName("IPAGothic");
    if (gothic == nullptr)
        GTEST_SKIP() << "IPA Gothic is not installed";
    struct {
        const char* codePage;
        unsigned language;
        std::string platformName;
        std::string encoding;
    } cases[] = {
        {"UTF-8", 1033, "IPAGothic", "UniJIS-UTF16-H"},
        {"UTF-8", 1041, "IPA\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", "UniJIS-UTF16-H"},
        {"CP932", 1041, "IPA\x83\x53\x83\x56\x83\x62\x83\x4E", "90ms-RKSJ-H"},
        {"CP932", 1033, "IPAGothic", "90ms-RKSJ-H"},
    };
    // The display name follows the host language and comes in the host code page's bytes, the
    // encoding follows the code page alone, and the PostScript name stays IPAGothic in all four
    // cases.
    for (const auto& c : cases) {
        HostLocale locale(c.codePage, c.language);
        PDEFontAttrs a = AttrsOf(gothic);
        EXPECT_EQ(AtomText(a.platformName), c.platformName) << c.codePage << c.language;
        EXPECT_EQ(AtomText(a.encoding), c.encoding) << c.codePage;
        EXPECT_EQ(AtomText(a.charSet), "Japanese");
        EXPECT_EQ(AtomText(a.name), "IPAGothic");
    }
}

TEST(SystemFonts, MetricCompatibleAliasOnlyForNamesTheSystemMaps) {
    struct {
        const char* family;
        const char* psName; // nullptr: no alias
    } cases[] = {
        {"Arial", "LiberationSans"},
        {"Times New Roman", "LiberationSerif"},
        {"Courier New", "LiberationMono"},
        {"NoSuchFamilyAnywhere", nullptr},
        {"", nullptr},
    };
    if (SysFontByName("LiberationSans") == nullptr)
        GTEST_SKIP() << "Liberation fonts are not installed";
    for (const auto& c : cases) {
        // Only names that the system maps resolve; unknown and empty families answer nullptr
        // instead of some fallback font.
        PDSysFont found = FontTable().sysFontFindAlias(c.family);
        if (c.psName == nullptr) {
            EXPECT_EQ(found, nullptr) << c.family;
        } else {
            ASSERT_NE(found, nullptr) << c.family;
            EXPECT_EQ(AtomText(AttrsOf(found).psName), c.psName);
        }
    }
    EXPECT_EQ(FontTable().sysFontFindAlias(nullptr), nullptr);
}

// The Japanese Windows faces, which fontconfig does not alias, stand for the installed Japanese
// Gothic and Mincho fonts.
TEST(SystemFonts, JapaneseWindowsFacesResolveToJapaneseFonts) {
    if (SysFontByName("IPAGothic") == nullptr || SysFontByName("IPAMincho") == nullptr)
        GTEST_SKIP() << "IPA fonts are not installed";
    // Spaced, unspaced and lower-case spellings all resolve, while the extra letter in MSGothicX
    // makes it miss.
    for (const char* family : {"MSGothic", "MS Gothic", "msgothic", "MSMincho", "MS PMincho"}) {
        PDSysFont found = FontTable().sysFontFindAlias(family);
        ASSERT_NE(found, nullptr) << family;
        // rfind with position 0 checks only that the name starts with IPA.
        EXPECT_EQ(AtomText(AttrsOf(found).psName).rfind("IPA", 0), 0u) << family;
        EXPECT_EQ(AtomText(AttrsOf(found).charSet), "Japanese") << family;
    }
    EXPECT_EQ(FontTable().sysFontFindAlias("MSGothicX"), nullptr);
}

} // namespace
