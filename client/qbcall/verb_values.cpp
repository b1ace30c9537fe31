/*
 * Turns the words of the friendly forms into the numbers and field texts the commands take, and
 * turns real numbers back into plain text. Each parser returns false when the text does not match
 * exactly, and the caller reports the error. Named values go through one case-sensitive map
 * lookup. Numbers pass through WholeNumber or DecimalNumber, which both demand that the whole text
 * be consumed.
 */
#include "verb_values.h"

#include "platform/code_page.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

namespace qbcall {
namespace {

// Exact, case-sensitive match: "Odd" or "odd " finds nothing and leaves *value as it was.
template <typename Value>
bool Lookup(const std::map<std::string, Value>& names, const std::string& text, Value* value) {
    auto it = names.find(text);
    if (it == names.end())
        return false;
    *value = it->second;
    return true;
}

// The layouts by name, layout 1 first (the help texts list them).
constexpr const char* kPictureLayouts[11] = {
    "tile",         "stretch",     "centre",     "top-left",     "top-right",    "bottom-left",
    "bottom-right", "middle-left", "middle-top", "middle-right", "middle-bottom"};

// Colour key modes 2 .. 5 by the corner whose colour turns transparent.
constexpr const char* kKeyCorners[] = {"top-left", "top-right", "bottom-left", "bottom-right"};

} // namespace

bool WholeNumber(const std::string& text, long* value, int base) {
    if (text.empty())
        return false;
    // strtol sets errno only on overflow, so it is cleared first. The range check then holds the
    // result to 32 bits where long is wider, so "3000000000" fails.
    errno = 0;
    char* end = nullptr;
    *value = std::strtol(text.c_str(), &end, base);
    return errno == 0 && *end == '\0' && *value >= INT_MIN && *value <= INT_MAX;
}

bool DecimalNumber(const std::string& text, double* value) {
    errno = 0;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    // strtod accepts "inf" and "nan", and isfinite turns them away; *end catches trailing text
    // such as "1.5pt".
    return !text.empty() && *end == '\0' && errno == 0 && std::isfinite(*value);
}

bool FixedField(double value, std::string* field) {
    // 30000 * 65536 is 1966080000, which still fits a signed 32-bit field; -1.25 becomes "-81920".
    if (!std::isfinite(value) || std::fabs(value) > 30000)
        return false;
    *field = std::to_string(std::lround(value * 65536));
    return true;
}

bool FixedField(const std::string& text, std::string* field) {
    double value = 0;
    return DecimalNumber(text, &value) && FixedField(value, field);
}

bool ParsePageRange(const std::string& text, PageRange* range) {
    std::size_t dash = text.find('-');
    std::string a = text.substr(0, dash);
    // Without a dash both ends come from the same text, so "3" is the range 3-3.
    std::string b = dash == std::string::npos ? a : text.substr(dash + 1);
    long first = 0, last = 0;
    if (!WholeNumber(a, &first) || first < 1)
        return false;
    if (b.empty())
        last = 0;
    else if (!WholeNumber(b, &last) || last < first)
        return false;
    // Example: "3-7" becomes first 2, last 6, and "4-" becomes first 3, last -1; "5-3" and "0-2"
    // are refused.
    range->first = first - 1;
    range->last = last - 1; // 0 (to the end) becomes -1
    return true;
}

long PageAskedFor(const PageRange& range) {
    // With "3-7" this is 7; with an open end such as "4-" it is the first page, 4.
    return range.last >= 0 ? range.last + 1 : range.first + 1;
}

bool ParseSelection(const std::string& text, int* code) {
    static const std::map<std::string, int> kCodes = {{"odd", 1}, {"even", 2}, {"all", 0}};
    return Lookup(kCodes, text, code);
}

bool ParseColour(const std::string& text, long* colour) {
    errno = 0;
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, 0);
    // The leading '-' test is needed because strtoul wraps a negative number into a large one
    // instead of failing. Base 0 also takes a 0x prefix for hex and a leading 0 for octal.
    if (text.empty() || text[0] == '-' || *end != '\0' || errno != 0 || value > 0xFFFFFF)
        return false;
    *colour = static_cast<long>(value);
    return true;
}

bool ParseRender(const std::string& text, int* code) {
    static const std::map<std::string, int> kRender = {
        {"fill", 0}, {"stroke", 1}, {"fill-stroke", 2}, {"invisible", 4}};
    return Lookup(kRender, text, code);
}

bool ParseNumberPosition(const std::string& text, int* code) {
    static const std::map<std::string, int> kPlaces = {
        {"top-left", 1},    {"top-centre", 2},    {"top-center", 2},    {"top-right", 3},
        {"bottom-left", 7}, {"bottom-centre", 8}, {"bottom-center", 8}, {"bottom-right", 9}};
    return Lookup(kPlaces, text, code);
}

bool ParsePictureLayout(const std::string& text, long* layout) {
    // Names are tried first and give 1 to 11 in table order, so "centre" is 3; otherwise a number
    // in that range is taken as it is.
    for (long i = 0; i < 11; ++i)
        if (text == kPictureLayouts[i])
            return *layout = i + 1, true;
    return WholeNumber(text, layout) && *layout >= 1 && *layout <= 11;
}

bool ParsePictureKey(const std::string& text, long* mode, long* colour) {
    if (text == "none")
        return *mode = 1, *colour = 0, true;
    for (long i = 0; i < 4; ++i)
        if (text == kKeyCorners[i])
            return *mode = i + 2, *colour = 0, true;
    // Only "0x" followed by exactly six hex digits gives mode 6. The digit test comes first
    // because strtol would also take a sign or spaces.
    if (text.size() != 8 || text.compare(0, 2, "0x") != 0 ||
        !std::all_of(text.begin() + 2, text.end(),
                     [](unsigned char c) { return std::isxdigit(c) != 0; }) ||
        !WholeNumber(text.substr(2), colour, 16))
        return false;
    *mode = 6;
    return true;
}

bool ParseOpacity(const std::string& text, double* percent) {
    return DecimalNumber(text, percent) && *percent >= 0 && *percent <= 100;
}

std::string PlainNumber(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    std::string s = text;
    // Example: 1.5 prints as "1.5000" and loses its zeros; 2 becomes "2." and then "2"; -0.00001
    // rounds to "-0.0000" and ends as "0".
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.')
        s.pop_back();
    return s == "-0" ? "0" : s;
}

bool HostText(const std::string& utf8, std::string* host) {
    // The result goes to *host only on success, so a failed conversion leaves it untouched.
    std::optional<std::string> converted = qb::Utf8ToHost(utf8);
    if (!converted)
        return false;
    *host = *converted;
    return true;
}

} // namespace qbcall
