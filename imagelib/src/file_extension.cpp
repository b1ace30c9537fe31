/*
 * Finds and compares file name extensions. FindExtension gives the position of the last dot in the
 * final path component, and ExtensionIs compares an extension, dot included, against candidates
 * while ignoring ASCII case.
 */
#include "file_extension.h"

namespace plexi {
namespace {

// Only the ASCII letters A to Z are folded; every other byte compares as it is.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::string_view::size_type i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

} // namespace

std::string_view::size_type FindExtension(std::string_view path) {
    auto separator = path.find_last_of("/\\");
    // In "dir.v2/scan" the dot comes before the last '/', so there is no extension, whereas
    // "a/b.TIF" gives 3.
    auto dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return std::string_view::npos;
    if (separator != std::string_view::npos && dot < separator)
        return std::string_view::npos;
    return dot;
}

bool ExtensionIs(std::string_view extension, std::initializer_list<std::string_view> candidates) {
    for (std::string_view candidate : candidates)
        if (equalNoCase(extension, candidate))
            return true;
    return false;
}

} // namespace plexi
