// String resources: one table of numbered texts per language, the language chosen from the
// user's locale as Windows chooses it from the user's UI language. Texts are stored in UTF-8;
// callers that need host code page text convert (or use the buffer reader below).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>

namespace qb {

using LanguageId = uint16_t;
constexpr LanguageId kLangEnglish = 1033;
constexpr LanguageId kLangJapanese = 1041;

// The first of LC_ALL, LC_MESSAGES, LANG that is set and not empty decides: a locale name
// starting with "ja" selects Japanese, anything else English.
LanguageId LanguageFromLocale();
// Language for resource lookups: set explicitly (tests, hosts), else from the locale.
LanguageId UserLanguage();
// Sets the language for this process; 0 returns to the locale's choice.
void SetUserLanguage(LanguageId language);

struct StringResource {
    uint32_t id;
    const char* text; // UTF-8
};

// Numbered texts per language. A language the table does not hold falls back to English, and
// a table without English to the language it has.
class StringTable {
public:
    StringTable() = default;
    StringTable(std::initializer_list<std::pair<LanguageId, std::initializer_list<StringResource>>>
                    languages);
    void Add(LanguageId language, uint32_t id, std::string text);

    // The text of `id` in `language`; empty when the id is missing.
    std::string Text(uint32_t id, LanguageId language) const;
    bool Has(uint32_t id, LanguageId language) const;

private:
    const std::map<uint32_t, std::string>* languageTable(LanguageId language) const;
    std::map<LanguageId, std::map<uint32_t, std::string>> texts_;
};

// The text of `id` in the user's language, UTF-8; empty when missing.
std::string LoadResourceText(const StringTable& table, uint32_t id);
// As LoadString: the text in the host code page into `buffer` of `size` bytes, cut before a
// character that does not fit and NUL-terminated (when size > 0). Returns the bytes written
// before the NUL; 0 for a missing id.
std::size_t LoadResourceText(const StringTable& table, uint32_t id, char* buffer, std::size_t size);

} // namespace qb
