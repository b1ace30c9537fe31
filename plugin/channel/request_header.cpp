/*
 * Turns the text header at the start of the call area into a command number and the extent of the
 * arguments. The header runs to its first NUL. SplitFields breaks it at colons, and
 * ParseRequestHeader checks the tag and two numbers, then checks that the stated total size covers
 * the header and its NUL and fits in the real area.
 */
#include "channel/request_header.h"

#include "channel/arguments.h"
#include "protocol/call_area.h"

#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace qbsupport {
namespace {

// Any run of colons counts as one separator, and leading and trailing ones are dropped, so no
// field is empty: "a::b:" gives "a" and "b", and ":::" gives none.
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

std::optional<RequestHeader> ParseRequestHeader(const uint8_t* area, std::size_t size) {
    return ParseRequestHeader(area, size, size);
}

std::optional<RequestHeader> ParseRequestHeader(const uint8_t* area, std::size_t readable,
                                                std::size_t size) {
    // A readable count above the area's size would let the header lie past the area.
    if (area == nullptr || readable == 0 || readable > size)
        return std::nullopt;
    // A header with no NUL in the readable bytes has no end and is refused.
    const void* nul = std::memchr(area, 0, readable);
    if (nul == nullptr)
        return std::nullopt;
    RequestHeader header;
    // The arguments start one byte past the NUL. Example: a header of 20 characters puts the
    // arguments at 21; a total size of 21 means no argument bytes, and a total size of 20 is
    // refused.
    header.headerLength = static_cast<std::size_t>(static_cast<const uint8_t*>(nul) - area);
    std::string_view text(reinterpret_cast<const char*>(area), header.headerLength);
    std::vector<std::string_view> fields = SplitFields(text);
    if (fields.size() != 3 || fields[0] != qbprotocol::kRequestTag ||
        !HasLeadingNumber(fields[1]) || !HasLeadingNumber(fields[2]))
        return std::nullopt;
    header.totalSize = LeadingNumber(fields[1].data(), fields[1].size());
    int64_t command = LeadingNumber(fields[2].data(), fields[2].size());
    if (header.totalSize == 0 || command == 0)
        return std::nullopt;
    // The arguments must lie inside the area: the size is the caller's word, the area is real.
    if (header.totalSize < static_cast<int64_t>(header.argumentOffset()) ||
        static_cast<uint64_t>(header.totalSize) > size ||
        header.totalSize - static_cast<int64_t>(header.argumentOffset()) >
            std::numeric_limits<int32_t>::max())
        return std::nullopt;
    // Out-of-range commands are clamped, not refused: a value above the int32 range becomes
    // INT32_MAX and is then looked up like any other number.
    constexpr int64_t kLow = std::numeric_limits<int32_t>::min();
    constexpr int64_t kHigh = std::numeric_limits<int32_t>::max();
    header.command = static_cast<int32_t>(command < kLow    ? kLow
                                          : command > kHigh ? kHigh
                                                            : command);
    return header;
}

} // namespace qbsupport
