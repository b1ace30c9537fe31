/*
 * Tests the choice of language from the locale variables, the lookup of resource strings by
 * language in a StringTable, and the buffer form of LoadResourceText that converts to the host
 * code page. LocaleEnv saves LC_ALL, LC_MESSAGES and LANG, then on destruction puts them back and
 * resets the user language and host code page. Each test therefore starts from the defaults.
 */
#include "platform/string_resources.h"

#include "platform/code_page.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Japanese has only id 1, so id 2 shows how an id missing in the user's language is handled.
const qb::StringTable kTable = {
    {qb::kLangEnglish, {{1, "Page"}, {2, "Header"}}},
    {qb::kLangJapanese, {{1, "\xE3\x83\x9A\xE3\x83\xBC\xE3\x82\xB8"}}}, // ページ
};

// Sets the locale variables for one test and puts them back.
class LocaleEnv {
public:
    // had_ tells an unset variable from an empty one, so the destructor unsets it rather than
    // setting it to "".
    LocaleEnv() {
        for (int i = 0; i < 3; ++i) {
            const char* value = std::getenv(kNames[i]);
            saved_[i] = value ? value : "";
            had_[i] = value != nullptr;
        }
    }
    ~LocaleEnv() {
        for (int i = 0; i < 3; ++i)
            had_[i] ? setenv(kNames[i], saved_[i].c_str(), 1) : unsetenv(kNames[i]);
        qb::SetUserLanguage(0);
        qb::SetHostCodePage("");
    }
    void set(const char* all, const char* messages, const char* lang) {
        const char* values[] = {all, messages, lang};
        for (int i = 0; i < 3; ++i)
            values[i] ? setenv(kNames[i], values[i], 1) : unsetenv(kNames[i]);
    }

private:
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string saved_[3];
    bool had_[3];
};

struct LocaleCase {
    const char* all;
    const char* messages;
    const char* lang;
    qb::LanguageId expected;
};

TEST(StringResources, LanguageFollowsTheFirstSetLocaleVariable) {
    LocaleEnv env;
    // Tried in order LC_ALL, LC_MESSAGES, LANG; the first non-empty one decides. "ja" and
    // "ja_JP..." give Japanese, while "C", "jp_JP" or nothing set give English.
    const LocaleCase cases[] = {
        {nullptr, nullptr, "ja_JP.UTF-8", qb::kLangJapanese},
        {nullptr, nullptr, "en_US.UTF-8", qb::kLangEnglish},
        {"C", nullptr, "ja_JP.UTF-8", qb::kLangEnglish},
        {"", "ja_JP.sjis", "en_US.UTF-8", qb::kLangJapanese}, // empty LC_ALL does not count
        {"ja", nullptr, nullptr, qb::kLangJapanese},
        {nullptr, nullptr, nullptr, qb::kLangEnglish},
        {nullptr, nullptr, "jp_JP", qb::kLangEnglish},
    };
    for (const LocaleCase& c : cases) {
        env.set(c.all, c.messages, c.lang);
        EXPECT_EQ(qb::LanguageFromLocale(), c.expected)
            << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " "
            << (c.lang ? c.lang : "-");
        // With no language set explicitly, UserLanguage follows the locale too.
        EXPECT_EQ(qb::UserLanguage(), c.expected);
    }
    env.set(nullptr, nullptr, "ja_JP.UTF-8");
    // An explicit setting wins over the locale.
    qb::SetUserLanguage(qb::kLangEnglish);
    EXPECT_EQ(qb::UserLanguage(), qb::kLangEnglish);
}

TEST(StringResources, LooksUpByLanguageAndGivesEmptyForMissingIds) {
    LocaleEnv env;
    qb::SetUserLanguage(qb::kLangJapanese);
    EXPECT_EQ(qb::LoadResourceText(kTable, 1), "\xE3\x83\x9A\xE3\x83\xBC\xE3\x82\xB8");
    // No fallback to English for an id missing in Japanese: the result is empty.
    EXPECT_EQ(qb::LoadResourceText(kTable, 2), ""); // not in the Japanese table
    EXPECT_EQ(qb::LoadResourceText(kTable, 99), "");
    qb::SetUserLanguage(qb::kLangEnglish);
    EXPECT_EQ(qb::LoadResourceText(kTable, 2), "Header");
    EXPECT_EQ(kTable.Text(1, 1036), "Page"); // a language without a table reads English
    // An empty table gives empty text.
    EXPECT_EQ(qb::LoadResourceText(qb::StringTable{}, 1), "");
    const qb::StringTable japaneseOnly = {{qb::kLangJapanese, {{7, "\xE6\x97\xA5"}}}};
    // The user language is English here; with no English table, the only table present is used.
    EXPECT_EQ(qb::LoadResourceText(japaneseOnly, 7), "\xE6\x97\xA5");
}

TEST(StringResources, BufferReaderUsesTheHostCodePageAndStaysInBounds) {
    LocaleEnv env;
    qb::SetUserLanguage(qb::kLangJapanese);
    ASSERT_TRUE(qb::SetHostCodePage("CP932"));
    char buffer[8];
    std::memset(buffer, 'X', sizeof buffer);
    // Each character takes two bytes here: a 6-byte buffer holds two of them (4 bytes) plus the
    // NUL, while the third would need 7.
    EXPECT_EQ(qb::LoadResourceText(kTable, 1, buffer, 6), 4u); // two of three characters fit
    EXPECT_STREQ(buffer, "\x83\x79\x81\x5B");
    // Byte 6 is untouched: nothing is written past the given size.
    EXPECT_EQ(buffer[6], 'X');
    EXPECT_EQ(qb::LoadResourceText(kTable, 1, buffer, sizeof buffer), 6u);
    EXPECT_STREQ(buffer, "\x83\x79\x81\x5B\x83\x57");
    // A missing id returns 0 and leaves an empty string in the buffer.
    EXPECT_EQ(qb::LoadResourceText(kTable, 99, buffer, sizeof buffer), 0u);
    EXPECT_STREQ(buffer, "");
}

} // namespace
