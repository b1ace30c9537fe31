#pragma once

#include <initializer_list>
#include <string_view>

namespace plexi {

// Position of the '.' that starts the extension of `path`: the last '.' after the last
// separator ('/' or '\'); npos when the file name has none.
std::string_view::size_type FindExtension(std::string_view path);

// True when `extension` (with its '.') equals one of `candidates`, ignoring ASCII case.
bool ExtensionIs(std::string_view extension, std::initializer_list<std::string_view> candidates);

} // namespace plexi
