// How a TIFF's directories lie in its bytes, for the readers that walk them without libtiff.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plexi {

// Classic TIFF or BigTIFF: the sizes of a directory's parts.
struct DirectoryLayout {
    size_t countBytes; // the number of entries, before them
    size_t entryBytes; // one entry: tag, type, count and value (or where the value is)
    size_t wordBytes;  // an entry's count, its value field, and the link after the entries

    static DirectoryLayout Of(bool bigTiff) {
        return bigTiff ? DirectoryLayout{8, 20, 8} : DirectoryLayout{2, 12, 4};
    }
};

// The unsigned number in the `bytes` bytes (at most 8) at `raw`, stored big- or little-endian.
inline uint64_t NumberFromBytes(const uint8_t* raw, size_t bytes, bool bigEndian) {
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i)
        value = value << 8 | raw[bigEndian ? i : bytes - 1 - i];
    return value;
}

} // namespace plexi
