/*
 * Parses the request header in the call area and reads arguments out of the argument block.
 * ParseRequestHeader takes the text up to the first NUL and splits it into fields on ':'. It
 * checks the tag and that both number fields start with a digit, reads them with LeadingNumber,
 * and bounds the total size by the mapped size. ArgumentText walks NUL-separated strings without
 * passing the block's end, and ArgumentNumber reads the leading number of one of them.
 */
#include "host/call_header.h"

#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace qbsupport {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Tells a written "0" from a field with no digits at all, such as "x", which LeadingNumber would
// read as 0 alike.
bool HasDigit(std::string_view field) {
    std::size_t i = 0;
    while (i < field.size() && IsBlank(field[i]))
        ++i;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        ++i;
    return i < field.size() && field[i] >= '0' && field[i] <= '9';
}

// Runs of ':' count as one separator and empty fields are never produced; e.g. "::A::B:C" gives A,
// B and C.
std::vector<std::string_view> SplitFields(std::string_view header) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < header.size()) {
        if (header[i] == ':') {
            ++i;
            continue;
        }
        std::size_t end = header.find(':', i);
        if (end == std::string_view::npos)
            end = header.size();
        fields.push_back(header.substr(i, end - i));
        i = end;
    }
    return fields;
}

} // namespace

int64_t LeadingNumber(const char* text, std::size_t length) {
    std::size_t i = 0;
    while (i < length && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        int digit = text[i] - '0';
        // Before each step the value is checked against (kMax - digit) / 10; e.g.
        // 922337203685477580 followed by 8 exceeds 922337203685477579 and becomes kMax, and later
        // digits keep it there.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    // A negative saturated value is -kMax, one above the int64 minimum.
    return negative ? -value : value;
}

int64_t LeadingNumber(const char* text) {
    return text ? LeadingNumber(text, std::strlen(text)) : 0;
}

std::optional<RequestHeader> ParseRequestHeader(const uint8_t* area, std::size_t size) {
    if (area == nullptr || size == 0)
        return std::nullopt;
    // Without a NUL inside the mapped size there is no header to read.
    const void* nul = std::memchr(area, 0, size);
    if (nul == nullptr)
        return std::nullopt;
    RequestHeader header;
    header.headerLength = static_cast<std::size_t>(static_cast<const uint8_t*>(nul) - area);
    std::string_view text(reinterpret_cast<const char*>(area), header.headerLength);
    std::vector<std::string_view> fields = SplitFields(text);
    if (fields.size() != 3 || fields[0] != kRequestTag || !HasDigit(fields[1]) ||
        !HasDigit(fields[2]))
        return std::nullopt;
    header.totalSize = LeadingNumber(fields[1].data(), fields[1].size());
    int64_t command = LeadingNumber(fields[2].data(), fields[2].size());
    // Both numbers passing HasDigit still leaves an explicit 0, which is refused.
    if (header.totalSize == 0 || command == 0)
        return std::nullopt;
    // The arguments must lie inside the area: the size is the caller's word, the area is real.
    if (header.totalSize < static_cast<int64_t>(header.argumentOffset()) ||
        static_cast<uint64_t>(header.totalSize) > size ||
        header.totalSize - static_cast<int64_t>(header.argumentOffset()) >
            std::numeric_limits<int32_t>::max())
        return std::nullopt;
    constexpr int64_t kLow = std::numeric_limits<int32_t>::min();
    constexpr int64_t kHigh = std::numeric_limits<int32_t>::max();
    // Commands outside 32 bits are clamped rather than wrapped.
    header.command = static_cast<int32_t>(command < kLow    ? kLow
                                          : command > kHigh ? kHigh
                                                            : command);
    return header;
}

const char* ArgumentText(const char* args, int32_t length, int index) {
    if (args == nullptr || length <= 0 || index < 0)
        return "";
    const char* p = args;
    const char* end = args + length;
    for (int i = 0; i < index; ++i) {
        const void* nul = std::memchr(p, 0, static_cast<std::size_t>(end - p));
        if (nul == nullptr)
            return "";
        p = static_cast<const char*>(nul) + 1;
        // A NUL in the block's last byte leaves no room for another string, so later indexes read
        // "".
        if (p >= end)
            return "";
    }
    return p;
}

int64_t ArgumentNumber(const char* args, int32_t length, int index) {
    return LeadingNumber(ArgumentText(args, length, index));
}

} // namespace qbsupport
