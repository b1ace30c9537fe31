// The request header at the start of the call area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace qbsupport {

struct RequestHeader {
    std::size_t headerLength = 0; // up to, not including, its NUL
    int64_t totalSize = 0;
    int32_t command = 0;
    std::size_t argumentOffset() const { return headerLength + 1; }
    int32_t argumentLength() const {
        return static_cast<int32_t>(totalSize - static_cast<int64_t>(argumentOffset()));
    }
};

// Reads the header at the start of `area` (`size` bytes): the request tag, total size and
// command number separated by runs of ':' (leading ones skipped), exactly three fields, the first
// case-sensitive, both numbers non-zero. The total size must cover the header and its NUL and
// must not exceed `size`. Empty when the request is to be refused. The area is not changed.
std::optional<RequestHeader> ParseRequestHeader(const uint8_t* area, std::size_t size);
// The same from the first `readable` bytes of an area of `areaSize` bytes: the header's NUL must
// lie within them.
std::optional<RequestHeader> ParseRequestHeader(const uint8_t* start, std::size_t readable,
                                                std::size_t areaSize);

} // namespace qbsupport
