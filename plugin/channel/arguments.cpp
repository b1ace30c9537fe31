/*
 * Reads decimal numbers from request text and splits an argument block at its NUL bytes.
 * LeadingNumber and HasLeadingNumber share SkipBlanksAndSign, so both treat the same prefix as the
 * start of a number. ArgumentFields keeps pointers into the caller's block, so that block must
 * outlive it.
 */
#include "channel/arguments.h"

#include <cstring>
#include <limits>

namespace qbsupport {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Index of the first character after the leading blanks and one sign.
std::size_t SkipBlanksAndSign(const char* text, std::size_t length) {
    std::size_t i = 0;
    while (i < length && IsBlank(text[i]))
        ++i;
    if (i < length && (text[i] == '+' || text[i] == '-'))
        ++i;
    return i;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

int64_t LeadingNumber(const char* text, std::size_t length) {
    std::size_t i = SkipBlanksAndSign(text, length);
    // The sign is read from the character just skipped; in "  7", i is 2 and text[1] is a blank,
    // so the number is positive.
    bool negative = i > 0 && text[i - 1] == '-';
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    for (; i < length && IsDigit(text[i]); ++i) {
        int digit = text[i] - '0';
        // An overflow saturates at INT64_MAX, so the most negative result is -INT64_MAX, never
        // INT64_MIN.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return negative ? -value : value;
}

int64_t LeadingNumber(const char* text) {
    // A null text reads as 0.
    return text ? LeadingNumber(text, std::strlen(text)) : 0;
}

bool HasLeadingNumber(std::string_view text) {
    std::size_t i = SkipBlanksAndSign(text.data(), text.size());
    return i < text.size() && IsDigit(text[i]);
}

ArgumentFields::ArgumentFields(const char* args, int32_t length) {
    if (args == nullptr || length <= 0)
        return;
    const char* p = args;
    const char* end = args + length;
    while (p < end) {
        fields_.push_back(p);
        // The search is bounded by the bytes left: "a\0b\0" gives "a" and "b" with no empty field
        // at the end, while "a\0\0b" gives "a", "" and "b".
        const void* nul = std::memchr(p, 0, static_cast<std::size_t>(end - p));
        if (nul == nullptr)
            break;
        p = static_cast<const char*>(nul) + 1;
    }
}

const char* ArgumentFields::text(std::size_t index) const {
    // An out-of-range index yields a static "" rather than failing.
    return index < fields_.size() ? fields_[index] : "";
}

int64_t ArgumentFields::number(std::size_t index) const {
    return LeadingNumber(text(index));
}

} // namespace qbsupport
