/*
 * Decides what a text layer languages setting means. It trims spaces and tabs, reads the four off
 * words in any letter case as an empty string, and otherwise keeps the text only when every
 * character is a letter, digit, '_' or '+' and no name between separators is empty.
 */
#include "recognition/text_layer_languages.h"

#include <algorithm>
#include <cctype>

namespace qbsupport {
namespace {

std::string_view trimmed(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool nameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

} // namespace

std::optional<std::string> ParseTextLayerLanguages(std::string_view text) {
    text = trimmed(text);
    for (std::string_view off : {"", "off", "none", "0"})
        if (equalsIgnoringCase(text, off))
            return std::string();
    // The text cannot be empty here, since an empty text matched the first off word, so front and
    // back can be read; "eng+" and "eng++jpn" both fail, "eng+jpn" passes.
    if (text.size() > kMaxLanguagesLength || text.front() == '+' || text.back() == '+' ||
        text.find("++") != std::string_view::npos)
        return std::nullopt;
    for (char c : text)
        if (!nameCharacter(c) && c != '+')
            return std::nullopt;
    return std::string(text);
}

} // namespace qbsupport
