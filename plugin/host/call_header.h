// The request header of the call area and the number and argument reading rules of requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace qbsupport {

constexpr const char* kRequestTag = "ACROBAT-PLUGIN-CALL";

struct RequestHeader {
    std::size_t headerLength = 0; // up to, not including, its NUL
    int64_t totalSize = 0;
    int32_t command = 0;
    std::size_t argumentOffset() const { return headerLength + 1; }
    int32_t argumentLength() const {
        return static_cast<int32_t>(totalSize - static_cast<int64_t>(argumentOffset()));
    }
};

// Reads the header at the start of `area` (`size` bytes): "ACROBAT-PLUGIN-CALL", total size and
// command number separated by runs of ':' (leading ones skipped), exactly three fields, the first
// case-sensitive, both numbers non-zero. The total size must cover the header and its NUL and
// must not exceed `size`. Empty when the request is to be refused. The area is not changed.
std::optional<RequestHeader> ParseRequestHeader(const uint8_t* area, std::size_t size);

// A decimal number as requests carry them: leading blanks, one sign, then digits up to the
// first non-digit; no digits reads as 0. Saturates instead of overflowing.
int64_t LeadingNumber(const char* text, std::size_t length);
int64_t LeadingNumber(const char* text);

// The index-th NUL-terminated string (0-based) of an argument block of `length` bytes; "" when
// the block has fewer strings. Never reads past the block; an unterminated last string ends
// at the block's end only if the block is followed by a NUL (the channel guarantees one).
const char* ArgumentText(const char* args, int32_t length, int index);
int64_t ArgumentNumber(const char* args, int32_t length, int index);

} // namespace qbsupport
