/*
 * Looks up interface strings by numeric id in per-language tables and chooses the language to use.
 * UserLanguage returns a language set by SetUserLanguage or, while that is 0, one derived from the
 * locale variables on each call. Text and Has share languageTable's fallback, and LoadResourceText
 * joins table and language, with a variant that converts into a caller buffer.
 */
#include "platform/string_resources.h"

#include "platform/code_page.h"

#include <atomic>
#include <cstdlib>

namespace qb {
namespace {

std::atomic<LanguageId> explicitLanguage{0};

} // namespace

LanguageId LanguageFromLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // The first non-empty variable decides: "ja_JP.UTF-8" gives Japanese, any other value,
        // even "C", English; later variables are not read.
        if (value && *value)
            return (value[0] == 'j' && value[1] == 'a') ? kLangJapanese : kLangEnglish;
    }
    return kLangEnglish;
}

LanguageId UserLanguage() {
    LanguageId language = explicitLanguage.load();
    // 0 marks "unset", so storing 0 through SetUserLanguage returns to the locale.
    return language != 0 ? language : LanguageFromLocale();
}

void SetUserLanguage(LanguageId language) {
    explicitLanguage.store(language);
}

StringTable::StringTable(
    std::initializer_list<std::pair<LanguageId, std::initializer_list<StringResource>>> languages) {
    for (const auto& language : languages)
        for (const StringResource& resource : language.second)
            Add(language.first, resource.id, resource.text);
}

void StringTable::Add(LanguageId language, uint32_t id, std::string text) {
    // Adding the same id twice for one language keeps the later text.
    texts_[language][id] = std::move(text);
}

const std::map<uint32_t, std::string>* StringTable::languageTable(LanguageId language) const {
    // As resource lookup does: the language asked for, else English, else any table there is.
    auto found = texts_.find(language);
    if (found == texts_.end())
        found = texts_.find(kLangEnglish);
    if (found == texts_.end())
        found = texts_.begin();
    return found == texts_.end() ? nullptr : &found->second;
}

std::string StringTable::Text(uint32_t id, LanguageId language) const {
    const auto* table = languageTable(language);
    if (!table)
        return {};
    auto found = table->find(id);
    return found == table->end() ? std::string() : found->second;
}

bool StringTable::Has(uint32_t id, LanguageId language) const {
    const auto* table = languageTable(language);
    return table && table->count(id) != 0;
}

std::string LoadResourceText(const StringTable& table, uint32_t id) {
    return table.Text(id, UserLanguage());
}

std::size_t LoadResourceText(const StringTable& table, uint32_t id, char* buffer,
                             std::size_t size) {
    return Utf8ToHostBuffer(LoadResourceText(table, id), buffer, size).length;
}

} // namespace qb
