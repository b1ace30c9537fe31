/*
 * Reads a program file's version text and turns a dotted version into an integer for comparison,
 * raising UpdateError on text that is not a plain decimal number.
 */
#include "version_check.h"

#include "update_error.h"

#include "platform/pe_version.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace qbupdate {

std::string FileVersionText(const std::string& path) {
    auto info = qb::ReadFixedFileInfo(path);
    if (!info)
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", info->fileVersionMS >> 16,
                  info->fileVersionMS & 0xFFFF, info->fileVersionLS >> 16,
                  info->fileVersionLS & 0xFFFF);
    return text;
}

int DecimalToInt(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        value = value * 10 + (text[i] - '0');
        // Stops before long long could overflow; i then still points at a digit, so the end check
        // below rejects the text.
        if (value > static_cast<long long>(INT_MAX) + 1)
            break;
    }
    long long signedValue = negative ? -value : value;
    // No digits, trailing characters (trailing blanks too) or values outside int all throw;
    // INT_MIN is reachable because INT_MAX + 1 is accumulated.
    if (digits == 0 || i != text.size() || signedValue > INT_MAX || signedValue < INT_MIN)
        throw UpdateError("'" + text + "' is not a valid integer value");
    return static_cast<int>(signedValue);
}

int VersionNumber(const std::string& versionText) {
    std::string digits = versionText;
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    return DecimalToInt(digits);
}

} // namespace qbupdate
