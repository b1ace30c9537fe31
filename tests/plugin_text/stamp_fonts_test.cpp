/*
 * Tests font lookup for stamps. It checks that standard names match exactly, that standard fonts
 * come back with boxes in whole units while system fonts keep 16.16 boxes, and that host text is
 * cut only at character boundaries in UTF-8 and CP932. The fixture hands out FontRecords from a
 * deque and keeps their addresses, so TearDown can release every font that a record from Record
 * ended up holding.
 */
#include "command_fixture.h"

#include "host/host_services.h"
#include "stamping/host_text.h"
#include "stamping/stamp_fonts.h"

#include "platform/code_page.h"

#include <cstring>
#include <deque>

using namespace qbsupport;
using namespace qbtest;

namespace {

class StampFonts : public PluginCommands {
protected:
    // Looks name up as the callers do (system font unless a standard name).
    bool Find(const char* name, FontRecord& record) {
        return FindStampFont(name, !IsStandardFontName(name), record);
    }
    void TearDown() override {
        // Only records handed out by Record are released here. A test's own local FontRecord, such
        // as the probe below, must release its font itself.
        for (FontRecord* r : made)
            if (r->font)
                Host().sysFont->fontRelease(r->font);
    }
    FontRecord* Record() {
        // A deque keeps earlier elements at their addresses when emplace_back grows it, so the
        // pointers in made and those returned to tests stay valid.
        records.emplace_back();
        made.push_back(&records.back());
        return &records.back();
    }
    std::deque<FontRecord> records;
    std::vector<FontRecord*> made;
};

// Matching is case-sensitive and limited to the table: Symbol, ZapfDingbats and the empty string
// are not in it.
TEST_F(StampFonts, StandardNamesAreExactAndInTableOrder) {
    EXPECT_STREQ(StandardFontNames[0], "Courier");
    EXPECT_STREQ(StandardFontNames[11], "Times-BoldItalic");
    EXPECT_TRUE(IsStandardFontName("Helvetica"));
    for (const char* other : {"helvetica", "Symbol", "ZapfDingbats", "Arial", ""})
        EXPECT_FALSE(IsStandardFontName(other)) << other;
}

TEST_F(StampFonts, StandardFontsAreMadeWithWholeUnitBoxes) {
    for (const char* name : {"Helvetica", "Times-BoldItalic"}) {
        FontRecord* r = Record();
        ASSERT_TRUE(Find(name, *r)) << name;
        EXPECT_NE(r->font, nullptr);
        EXPECT_STREQ(r->name, name);
        EXPECT_STREQ(r->encoding, ""); // system fonts only
        // Standard boxes are in whole glyph units, so their top lies between 800 and 1200, far
        // below the 16.16 values that system fonts give.
        EXPECT_GT(r->fontBBox.top, 800);
        EXPECT_LT(r->fontBBox.top, 1200);
    }
    FontRecord* helvetica = &records.front();
    // The font form gives the width of the text at size 10, in points.
    EXPECT_NEAR(MeasureStampText(helvetica->font, 10, "Hello"), 22.78, 1e-9);
    // The box form scales top plus bottom by the size over 1000, so at size 10 it equals their sum
    // over 100.
    EXPECT_NEAR(MeasureStampText(helvetica->fontBBox, 10),
                (helvetica->fontBBox.top + helvetica->fontBBox.bottom) / 100.0, 1e-9);
}

TEST_F(StampFonts, SystemFontsByFamilyByFontNameAndByAlias) {
    FontRecord probe;
    // The test needs Liberation Sans installed. The probe is not tracked by TearDown, so its font
    // is released at once.
    if (!Find("LiberationSans", probe))
        GTEST_SKIP() << "Liberation Sans is not installed";
    Host().sysFont->fontRelease(probe.font);
    struct {
        const char* asked;
        const char* fontName; // nullptr: not found
    } cases[] = {
        {"Liberation Sans", "LiberationSans"},          // family (platform) name
        {"LiberationSans-Bold", "LiberationSans-Bold"}, // font name
        {"Arial", "LiberationSans"},                    // metric-compatible alias
        {"helvetica", nullptr},                         // any stand-in, but a system font
        {"Symbol", nullptr},
        {"No Such Font At All", nullptr},
    };
    for (const auto& c : cases) {
        FontRecord* r = Record();
        bool found = Find(c.asked, *r);
        // Only the last case is expected to fail, and a failed lookup leaves the record without a
        // font.
        if (std::strcmp(c.asked, "No Such Font At All") == 0) {
            EXPECT_FALSE(found);
            EXPECT_EQ(r->font, nullptr);
            continue;
        }
        ASSERT_TRUE(found) << c.asked;
        // Cases with nullptr accept whatever installed font the lookup substitutes and check only
        // the common properties.
        if (c.fontName) {
            EXPECT_STREQ(r->name, c.fontName) << c.asked;
        }
        EXPECT_STRNE(r->type, "") << c.asked;
        EXPECT_STREQ(r->psName, r->name);
        // System fonts keep their box in 16.16 units.
        EXPECT_GT(r->fontBBox.top, 500 * 65536) << c.asked;
    }
    // The first record is the family-name lookup. It gets WinAnsiEncoding and the Roman character
    // set, unlike the empty encoding of standard fonts.
    EXPECT_STREQ(records.front().encoding, "WinAnsiEncoding");
    EXPECT_STREQ(records.front().charSet, "Roman");
    // Asked as a system font, a standard name is looked up among installed fonts instead.
    FontRecord* asSystem = Record();
    // Passing true directly skips Find's standard-name check, so Helvetica is searched among
    // installed fonts and resolves to another name with a 16.16 box.
    ASSERT_TRUE(FindStampFont("Helvetica", true, *asSystem));
    EXPECT_STRNE(asSystem->name, "Helvetica");
    EXPECT_GT(asSystem->fontBBox.top, 500 * 65536);
}

TEST_F(StampFonts, TextsAreCutAtCharacterBoundaries) {
    char field[8];
    qb::SetHostCodePage("UTF-8");
    // "aéééé": each é is two bytes; seven bytes fit, so the fourth é must not be split.
    EXPECT_FALSE(CopyHostText(field, sizeof field, "a\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"));
    EXPECT_EQ(std::string(field), "a\xC3\xA9\xC3\xA9\xC3\xA9");
    // CopyHostText returns true only when the whole text fits.
    EXPECT_TRUE(CopyHostText(field, sizeof field, "short"));
    EXPECT_STREQ(field, "short");
    qb::SetHostCodePage("CP932");
    EXPECT_FALSE(CopyHostText(field, 5, "a\x93\xfa\x96\x7b")); // a 日 本: 5 bytes, 4 fit
    // Three bytes are kept: the next two-byte character would need a fifth text byte, so it is
    // dropped whole.
    EXPECT_EQ(std::string(field), "a\x93\xfa");
    // The code page is global state, so it is set back to UTF-8 for later tests.
    qb::SetHostCodePage("UTF-8");
}

} // namespace
