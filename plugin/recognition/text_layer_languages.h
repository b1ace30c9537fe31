// The recognition languages of a text layer as the host's setting and the import call name them:
// trained-data names joined by '+', e.g. "eng+jpn".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qbsupport {

constexpr std::size_t kMaxLanguagesLength = 64;

// The languages when `text` names some; "" for a text that turns the layer off (empty, "off",
// "none", "0" in any letter case); nullopt for a text that is neither (a character other than
// letters, digits, '_' and '+', an empty name, or longer than kMaxLanguagesLength).
std::optional<std::string> ParseTextLayerLanguages(std::string_view text);

} // namespace qbsupport
