// Rows of image samples read one at a time from a caller's stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace qbhost::images {

// Reads up to count bytes into buffer and answers how many it read (0 at the end).
using ReadBytes = std::function<std::size_t(char* buffer, std::size_t count)>;

class PixelRows {
public:
    PixelRows(ReadBytes read, std::size_t rowBytes, std::uint32_t rowCount)
        : read_(std::move(read)), rowBytes_(rowBytes), rowCount_(rowCount) {}

    std::size_t rowBytes() const { return rowBytes_; }
    std::uint32_t rowCount() const { return rowCount_; }

    // Fills row (rowBytes bytes) with the next row; raises kBadParameter when the stream
    // ends before the image does.
    void next(std::uint8_t* row);

private:
    ReadBytes read_;
    std::size_t rowBytes_;
    std::uint32_t rowCount_;
};

} // namespace qbhost::images
