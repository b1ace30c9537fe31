/*
 * Tests the host code page setting and conversions between the host encoding, UTF-8 and UTF-16.
 * The code page follows the LC_ALL locale until SetHostCodePage names one, and TearDown calls
 * SetHostCodePage with an empty name after each test. Whole-string conversions return a value that
 * tests false on invalid or unrepresentable text. The buffer variants report the length written
 * and whether the whole input fit, NUL-terminating within the given size whenever that size is at
 * least one.
 */
#include "platform/code_page.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// "日本語" in UTF-8 and in CP932 (Shift_JIS).
const std::string kNihongoUtf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
const std::string kNihongoCp932 = "\x93\xFA\x96\x7B\x8C\xEA";

class CodePage : public ::testing::Test {
protected:
    void TearDown() override { qb::SetHostCodePage(""); }
};

TEST_F(CodePage, FollowsLocaleUnlessSetAndRejectsUnknownNames) {
    // LC_ALL is saved and restored around the locale checks, since setenv changes it for the whole
    // process and for later tests.
    const char* saved = std::getenv("LC_ALL");
    std::string savedValue = saved ? saved : "";
    setenv("LC_ALL", "ja_JP.sjis", 1);
    std::string fromLocale = qb::HostCodePage();
    setenv("LC_ALL", "C.utf8", 1);
    EXPECT_EQ(qb::HostCodePage(), "UTF-8");
    if (saved)
        setenv("LC_ALL", savedValue.c_str(), 1);
    else
        unsetenv("LC_ALL");
    // The Shift_JIS locale is optional on a build machine.
    if (fromLocale != "ANSI_X3.4-1968") {
        EXPECT_EQ(fromLocale, "SHIFT_JIS");
    }

    ASSERT_TRUE(qb::SetHostCodePage("CP932"));
    EXPECT_EQ(qb::HostCodePage(), "CP932");
    // An unknown name is refused, and the previous setting, CP932, stays in place.
    EXPECT_FALSE(qb::SetHostCodePage("NO-SUCH-CODESET"));
    EXPECT_EQ(qb::HostCodePage(), "CP932");
}

TEST_F(CodePage, ConvertsBothWaysThroughCp932) {
    ASSERT_TRUE(qb::SetHostCodePage("CP932"));
    EXPECT_EQ(qb::HostToUtf8(kNihongoCp932), kNihongoUtf8);
    EXPECT_EQ(qb::Utf8ToHost(kNihongoUtf8), kNihongoCp932);
    EXPECT_EQ(qb::HostToUtf16(kNihongoCp932), std::u16string(u"\u65E5\u672C\u8A9E"));
    // The ASCII "A" converts to a single host byte, so it appears unchanged in front of the CP932
    // bytes.
    EXPECT_EQ(qb::Utf16ToHost(u"A\u65E5\u672C\u8A9E"), "A" + kNihongoCp932);
    EXPECT_EQ(qb::HostToUtf8(""), std::string());
}

TEST_F(CodePage, RefusesInvalidAndUnrepresentableText) {
    ASSERT_TRUE(qb::SetHostCodePage("CP932"));
    EXPECT_FALSE(qb::HostToUtf8("\x93")); // lead byte without its trail byte
    EXPECT_FALSE(qb::Utf8ToHost("\xC3\x28"));
    EXPECT_FALSE(qb::Utf8ToHost("\xF0\x9F\x98\x80")); // an emoji has no CP932 form
    ASSERT_TRUE(qb::SetHostCodePage("UTF-8"));
    EXPECT_FALSE(qb::Utf16ToHost(std::u16string(1, char16_t(0xD800)))); // lone surrogate
}

// One buffer case: the code page, the buffer size given (including room for the NUL), the bytes
// expected before that NUL, and whether the whole text fit.
struct BufferCase {
    const char* codePage;
    std::size_t size;
    std::string expected;
    bool complete;
};

TEST_F(CodePage, BufferConversionNeverSplitsACharacterNorOverruns) {
    // Each of the three characters takes 2 bytes in CP932 and 3 in UTF-8. With size 6 in CP932, 5
    // bytes are usable, so the copy stops at 4 bytes, two whole characters. With size 9 in UTF-8,
    // 8 bytes are usable, so it stops at 6.
    const BufferCase cases[] = {
        {"CP932", 7, kNihongoCp932, true},               // exactly fits with the NUL
        {"CP932", 6, kNihongoCp932.substr(0, 4), false}, // would split the third character
        {"CP932", 3, kNihongoCp932.substr(0, 2), false},
        {"CP932", 2, "", false},
        {"CP932", 1, "", false},
        {"UTF-8", 10, kNihongoUtf8, true},
        {"UTF-8", 9, kNihongoUtf8.substr(0, 6), false},
        {"UTF-8", 5, kNihongoUtf8.substr(0, 3), false},
    };
    for (const BufferCase& c : cases) {
        SCOPED_TRACE(std::string(c.codePage) + " size " + std::to_string(c.size));
        ASSERT_TRUE(qb::SetHostCodePage(c.codePage));
        char buffer[16];
        // Filling the buffer with 'X' first exposes any byte written at or past the given size,
        // which the loop below checks.
        std::memset(buffer, 'X', sizeof buffer);
        qb::BufferConversion r = qb::Utf8ToHostBuffer(kNihongoUtf8, buffer, c.size);
        EXPECT_EQ(std::string(buffer, r.length), c.expected);
        EXPECT_EQ(buffer[r.length], '\0');
        EXPECT_EQ(r.complete, c.complete);
        for (std::size_t i = c.size; i < sizeof buffer; ++i)
            EXPECT_EQ(buffer[i], 'X') << "wrote past the buffer at " << i;

        std::memset(buffer, 'X', sizeof buffer);
        r = qb::Utf16ToHostBuffer(u"\u65E5\u672C\u8A9E", buffer, c.size);
        EXPECT_EQ(std::string(buffer, r.length), c.expected);
        for (std::size_t i = c.size; i < sizeof buffer; ++i)
            EXPECT_EQ(buffer[i], 'X') << "wrote past the buffer at " << i;
    }
}

TEST_F(CodePage, BufferConversionEdgeCases) {
    char untouched = 'X';
    // A size of 0 leaves no room even for the NUL, so nothing is written and the length is 0.
    EXPECT_EQ(qb::Utf8ToHostBuffer("abc", &untouched, 0).length, 0u);
    EXPECT_EQ(untouched, 'X');

    ASSERT_TRUE(qb::SetHostCodePage("CP932"));
    char buffer[8];
    // Stops before the invalid sequence, keeping what came before it.
    qb::BufferConversion r = qb::HostToUtf8Buffer("ab\x93", buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer), "ab");
    EXPECT_FALSE(r.complete);
    // The first two CP932 bytes form one whole character, so they convert completely to the first
    // three UTF-8 bytes.
    r = qb::HostToUtf8Buffer(kNihongoCp932.substr(0, 2), buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer), kNihongoUtf8.substr(0, 3));
    EXPECT_TRUE(r.complete);
}

} // namespace
