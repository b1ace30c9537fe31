// The pieces of the invisible text layer that need no engine and no host: language lists, the
// layer's content, and the glyph-less font (checked with FreeType, which renderers load it with).
#include "imaging/glyphless_font.h"
#include "imaging/text_layer_content.h"
#include "recognition/text_layer_languages.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <optional>
#include <string>

namespace {

using qbsupport::RecognisedWord;
using qbsupport::RecognisedWords;

// Each row pairs a setting with the parser's answer, where nullopt is a refusal. Spaces around the
// list are trimmed, and off, OFF, none and 0 come back empty. Inner spaces, a semicolon, a
// leading, trailing or doubled plus, path characters and a 65-character list are refused.
TEST(TextLayerLanguages, ListsOffAndRefusals) {
    struct Row {
        const char* given;
        std::optional<std::string> expected;
    } rows[] = {
        {"eng+jpn", "eng+jpn"},
        {" eng ", "eng"},
        {"chi_sim", "chi_sim"},
        {"", ""},
        {"off", ""},
        {"OFF", ""},
        {"none", ""},
        {"0", ""},
        {"eng jpn", std::nullopt},
        {"eng;rm", std::nullopt},
        {"+eng", std::nullopt},
        {"eng+", std::nullopt},
        {"eng++jpn", std::nullopt},
        {"../eng", std::nullopt},
        {"abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcde", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(qbsupport::ParseTextLayerLanguages(row.given), row.expected) << row.given;
}

// Tab and 0x7F are dropped. A four-byte sequence is dropped but the letter after it stays. A
// cut-short sequence yields nothing, a stray continuation byte is skipped, and an encoded
// surrogate is dropped.
TEST(TextLayerContent, Utf16KeepsTheBasicPlaneOnly) {
    struct Row {
        const char* utf8;
        std::u16string expected;
    } rows[] = {
        {"Word", u"Word"},     {"日本語", u"日本語"},       {"caf\xC3\xA9", u"café"},
        {"a\tb\x7F", u"ab"},   {"\xF0\x9F\x98\x80x", u"x"}, // outside the basic plane
        {"\xC3", u""},         {"\xE6\x97", u""},           {"\x80z", u"z"},
        {"\xED\xA0\x80", u""}, // an encoded surrogate
    };
    for (const Row& row : rows)
        EXPECT_EQ(qbsupport::Utf16Of(row.utf8), row.expected) << row.utf8;
}

TEST(TextLayerContent, EachWordSitsOnItsBoxStretchedToItsWidth) {
    // 300 dpi on an A4 page: 0.24 points per pixel.
    qbsupport::LayerGeometry geometry{0.24, 0.24, 842.0};
    // Line 0's tallest word is 50 px high: size 12 for both its words. "Hi": two codes of 500
    // advance 12 points, stretched to its 19.2: 160 %. "-": one code of 6, to its 4.8: 80 %.
    // Both on the line's baseline (842 - 240 × 0.24); line 1 its own size, 5 px high.
    RecognisedWords words = {{"Hi", 100, 200, 180, 250, 0, 240},
                             {"-", 200, 220, 220, 225, 0, 240},
                             {"x", 100, 300, 105, 305, 1, 305}};
    EXPECT_EQ(qbsupport::TextLayerContent(words, geometry, "TextLayer"),
              "q\nBT\n3 Tr\n"
              "/TextLayer 12.00 Tf 160.00 Tz 1 0 0 1 24.00 784.40 Tm <00480069> Tj\n"
              "/TextLayer 12.00 Tf 80.00 Tz 1 0 0 1 48.00 784.40 Tm <002D> Tj\n"
              "/TextLayer 1.20 Tf 200.00 Tz 1 0 0 1 24.00 768.80 Tm <0078> Tj\n"
              "ET\nQ\n");
}

// Both boxes are 10 px square and start 20 apart, at size 10 on a 1:1 page. Only two
// unspaced-script words on one line stretch the first to the second's start at 20, which doubles
// its scale.
TEST(TextLayerContent, UnspacedWordsReachTheNextWordOfTheirLine) {
    qbsupport::LayerGeometry geometry{1.0, 1.0, 100.0};
    struct Row {
        const char* first;
        const char* second;
        int32_t secondLine;
        const char* firstScale; // 100 × width ÷ (codes × size ÷ 2), size 10
    } rows[] = {
        {"日本", "語", 0, " 200.00 Tz"}, // 20 wide, to the next word's start
        {"日本", "語", 1, " 100.00 Tz"}, // next line: its own box
        {"ab", "cd", 0, " 100.00 Tz"},   // spaced script: its own box
        {"日本", "cd", 0, " 100.00 Tz"},
    };
    for (const Row& row : rows) {
        RecognisedWords words = {{row.first, 0, 0, 10, 10, 0, 10},
                                 {row.second, 20, 0, 30, 10, row.secondLine, 10}};
        std::string content = qbsupport::TextLayerContent(words, geometry, "F");
        std::size_t first = content.find("/F 10.00 Tf");
        ASSERT_NE(first, std::string::npos) << content;
        // 11 skips "/F 10.00 Tf" itself; the next 10 characters are exactly the scale operand and
        // operator, such as " 200.00 Tz".
        EXPECT_EQ(content.substr(first + 11, 10), row.firstScale) << row.first << row.second;
    }
}

// No words, or no usable word, give an empty string rather than an empty BT/ET block. The refused
// words are a lone control character, a box of zero height and a box of zero width (5 to 5).
TEST(TextLayerContent, NothingPlaceableGivesNoContent) {
    qbsupport::LayerGeometry geometry{1.0, 1.0, 100.0};
    EXPECT_EQ(qbsupport::TextLayerContent({}, geometry, "F"), "");
    RecognisedWords unusable = {
        {"\x01", 0, 0, 10, 10, 0, 10}, {"flat", 0, 0, 10, 0, 0, 0}, {"thin", 5, 0, 5, 10, 0, 10}};
    EXPECT_EQ(qbsupport::TextLayerContent(unusable, geometry, "F"), "");
}

// One deleter type serves both unique_ptrs; the face, declared after the library, is destroyed
// before it.
struct FreeTypeDeleter {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};

TEST(GlyphlessFont, FreeTypeLoadsTwoEmptyGlyphsOfHalfAnEm) {
    std::string font = qbsupport::GlyphlessTrueType();
    uint32_t sum = 0;
    // Sums the font as big-endian 32-bit words with a zero-padded tail, wrapping modulo 2^32;
    // TrueType sets head's checksum adjustment so the whole-file sum is 0xB1B0AFBA.
    for (std::size_t i = 0; i < font.size(); i += 4)
        for (std::size_t k = 0; k < 4; ++k)
            sum += static_cast<uint32_t>(
                       i + k < font.size() ? static_cast<unsigned char>(font[i + k]) : 0)
                   << (24 - 8 * k);
    EXPECT_EQ(sum, 0xB1B0AFBAu) << "head's checksum adjustment";

    FT_Library raw = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&raw), 0);
    std::unique_ptr<FT_LibraryRec_, FreeTypeDeleter> library(raw);
    FT_Face rawFace = nullptr;
    // FreeType reads the face from this buffer in place, so font must outlive face; it does, being
    // declared first.
    ASSERT_EQ(FT_New_Memory_Face(raw, reinterpret_cast<const FT_Byte*>(font.data()),
                                 static_cast<FT_Long>(font.size()), 0, &rawFace),
              0);
    std::unique_ptr<FT_FaceRec_, FreeTypeDeleter> face(rawFace);
    EXPECT_EQ(face->num_glyphs, 2);
    EXPECT_EQ(face->units_per_EM, 1000);
    EXPECT_EQ(face->ascender, qbsupport::kGlyphlessAscent);
    EXPECT_EQ(face->descender, qbsupport::kGlyphlessDescent);
    // 1000 × 64 in 26.6 units at 72 dpi is 1000 pixels per em, matching the font's units; glyph 1
    // is loaded unscaled anyway.
    ASSERT_EQ(FT_Set_Char_Size(rawFace, 0, 1000 * 64, 72, 72), 0);
    ASSERT_EQ(FT_Load_Glyph(rawFace, 1, FT_LOAD_NO_SCALE), 0);
    EXPECT_EQ(face->glyph->advance.x, qbsupport::kGlyphlessAdvance);
    EXPECT_EQ(face->glyph->outline.n_points, 0) << "the glyph draws nothing";
}

// The map holds a big-endian two-byte glyph id for each of 65536 codes: 131072 bytes, code 0 to
// glyph 0. The CMap's 256-code rows map codes to themselves; dropping the eight rows from D800 to
// DFFF leaves 248, written as blocks of 100, 100 and 48.
TEST(GlyphlessFont, MapsEveryCodeToTheEmptyGlyphAndBackToItself) {
    std::string map = qbsupport::GlyphlessCidToGidMap();
    ASSERT_EQ(map.size(), 131072u);
    EXPECT_EQ(map.substr(0, 2), std::string("\0\0", 2));
    EXPECT_EQ(map.substr(2 * 0x65E5, 2), std::string("\0\1", 2));
    EXPECT_EQ(map.substr(2 * 0xFFFF, 2), std::string("\0\1", 2));

    std::string cmap = qbsupport::IdentityToUnicodeCMap();
    EXPECT_NE(cmap.find("<0000> <FFFF>"), std::string::npos);
    EXPECT_NE(cmap.find("<6500> <65FF> <6500>"), std::string::npos);
    EXPECT_EQ(cmap.find("<D800>"), std::string::npos) << "no lone surrogates";
    EXPECT_NE(cmap.find("100 beginbfrange"), std::string::npos);
    EXPECT_NE(cmap.find("48 beginbfrange"), std::string::npos) << "248 rows in blocks of 100";
}

} // namespace
