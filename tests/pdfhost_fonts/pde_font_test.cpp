/*
 * Tests PDE fonts made by the font table: standard fonts and fonts built from system fonts, their
 * attributes, width sums over host text in two code pages, refusal of bad input, and reference
 * counts. Fonts are held in FontPtr, whose deleter calls fontRelease, so each font is dropped when
 * it goes out of scope; cases that need a particular system font skip when it is not installed.
 */
#include "core/atoms.h"
#include "font_test_support.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qbapi;
using namespace qbtest;

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so a creation that yields null
// releases nothing.
struct FontReleaser {
    void operator()(PDEFontRec* f) const { FontTable().fontRelease(f); }
};
using FontPtr = std::unique_ptr<PDEFontRec, FontReleaser>;

FontPtr Standard(const char* name) {
    PDEFontAttrs attrs{};
    // The record states its own size and asks for a Type1 font by name.
    attrs.size = sizeof(attrs);
    attrs.name = qbhost::AtomFromString(name);
    attrs.type = qbhost::AtomFromString("Type1");
    return FontPtr(FontTable().fontCreate(&attrs, sizeof(attrs), 0, 255, nullptr, nullptr,
                                          kNullAtom, nullptr));
}

PDEFontAttrs AttrsOf(PDEFont font) {
    PDEFontAttrs attrs{};
    FontTable().fontGetAttrs(font, &attrs, sizeof(attrs));
    return attrs;
}

TEST(PdeFonts, StandardFontsAreType1WithWinAnsi) {
    for (const char* name : {"Helvetica", "Times-BoldItalic"}) {
        FontPtr font = Standard(name);
        ASSERT_TRUE(font);
        PDEFontAttrs a = AttrsOf(font.get());
        EXPECT_EQ(AtomText(a.name), name);
        EXPECT_EQ(AtomText(a.type), "Type1");
        EXPECT_EQ(AtomText(a.encoding), "WinAnsiEncoding");
        // Whole glyph units, not 16.16.
        EXPECT_GT(a.fontBBox.top, 800);
        EXPECT_LT(a.fontBBox.top, 1200);
        EXPECT_LT(a.fontBBox.bottom, 0);
    }
    // Symbol's encoding atom reads back as empty text.
    EXPECT_EQ(AtomText(AttrsOf(Standard("Symbol").get()).encoding), "");
}

TEST(PdeFonts, CreationRefusesWhatItCannotMake) {
    // Names must match exactly: a lower-case spelling, a non-standard family and an unknown name
    // each raise kBadParameter.
    for (const char* name : {"helvetica", "Arial", "NoFont"})
        EXPECT_EQ(CodeOf([&] { Standard(name); }), err::kBadParameter) << name;
    PDEFontAttrs attrs{};
    attrs.name = qbhost::AtomFromString("Helvetica");
    ASInt16 widths[256] = {};
    // A standard font given caller-supplied widths is refused as well.
    EXPECT_EQ(CodeOf([&] {
                  FontTable().fontCreate(&attrs, sizeof(attrs), 0, 255, widths, nullptr, kNullAtom,
                                         nullptr);
              }),
              err::kBadParameter);
    // Null attributes, a null system font and a null font to measure are each refused too.
    EXPECT_EQ(CodeOf([] {
                  FontTable().fontCreate(nullptr, 0, 0, 0, nullptr, nullptr, kNullAtom, nullptr);
              }),
              err::kBadParameter);
    EXPECT_EQ(CodeOf([] { FontTable().fontCreateFromSysFont(nullptr, 4); }), err::kBadParameter);
    EXPECT_EQ(CodeOf([] { FontTable().fontSumWidths(nullptr, "a", 1); }), err::kBadParameter);
}

TEST(PdeFonts, MeasuringHostText) {
    HostLocale locale("UTF-8", 1033);
    FontPtr helvetica = Standard("Helvetica");
    const auto& t = FontTable();
    EXPECT_EQ(t.fontSumWidths(helvetica.get(), "Hello", 5), 722 + 556 + 222 + 222 + 556);
    // One glyph per character: é is two bytes of UTF-8 but one WinAnsi code.
    EXPECT_EQ(t.fontSumWidths(helvetica.get(), "\xC3\xA9", 2), 556);
    EXPECT_EQ(t.fontSumWidths(helvetica.get(), "", 0), 0);
    // Widths are indexed by WinAnsi code, so é reads at 0xE9 with the same 556 that fontSumWidths
    // gave for its two UTF-8 bytes.
    ASInt16 widths[256];
    t.fontGetWidths(helvetica.get(), widths);
    EXPECT_EQ(widths[static_cast<unsigned char>('A')], 667);
    EXPECT_EQ(widths[0xE9], 556);

    PDSysFont sans = SysFontByName("LiberationSans");
    if (sans == nullptr)
        GTEST_SKIP() << "Liberation Sans is not installed";
    FontPtr liberation(t.fontCreateFromSysFont(sans, kSysFontCreateDoNotEmbed));
    // Metric-compatible with Helvetica.
    EXPECT_EQ(t.fontSumWidths(liberation.get(), "Hello", 5), 722 + 556 + 222 + 222 + 556);
    EXPECT_EQ(AtomText(AttrsOf(liberation.get()).type), "TrueType");
}

TEST(PdeFonts, JapaneseFontsAreType0AndMeasureByCharacter) {
    PDSysFont gothic = SysFontByName("IPAGothic");
    if (gothic == nullptr)
        GTEST_SKIP() << "IPA Gothic is not installed";
    const auto& t = FontTable();
    {
        HostLocale locale("UTF-8", 1041);
        // The encoding chosen depends on the host code page in force when the font is created, so
        // each block makes its own font.
        FontPtr font(t.fontCreateFromSysFont(gothic, kSysFontCreateDoNotEmbed));
        PDEFontAttrs a = AttrsOf(font.get());
        EXPECT_EQ(AtomText(a.type), "Type0");
        EXPECT_EQ(AtomText(a.encoding), "UniJIS-UTF16-H");
        // 日本 (two full-width characters, six bytes) and A (half width in IPA Gothic).
        EXPECT_EQ(t.fontSumWidths(font.get(),
                                  "\xE6\x97\xA5\xE6\x9C\xAC"
                                  "A",
                                  7),
                  2500);
    }
    HostLocale locale("CP932", 1041);
    FontPtr font(t.fontCreateFromSysFont(gothic, kSysFontCreateDoNotEmbed));
    EXPECT_EQ(AtomText(AttrsOf(font.get()).encoding), "90ms-RKSJ-H");
    // 日本 in Shift-JIS, then a half-width katakana byte and a letter.
    EXPECT_EQ(t.fontSumWidths(font.get(),
                              "\x93\xfa\x96\x7b\xB1"
                              "A",
                              6),
              3000);
}

TEST(PdeFonts, ReferenceCounting) {
    FontPtr font = Standard("Courier");
    // fontAcquire adds a reference that fontRelease then drops, which leaves FontPtr's own
    // reference to free the font at the end of the scope.
    FontTable().fontAcquire(font.get());
    FontTable().fontRelease(font.get());
    EXPECT_EQ(AtomText(AttrsOf(font.get()).name), "Courier"); // still alive
    FontTable().fontRelease(nullptr);                         // harmless
}

} // namespace
