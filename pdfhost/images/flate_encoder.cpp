#include "images/encoders.h"

#include "support/deflate.h"

#include <vector>

namespace qbhost::images {

// Each row is read through PixelRows and fed to one Deflater, so a short stream raises before
// finish is reached.
std::string EncodeFlate(PixelRows& rows) {
    Deflater deflater;
    std::vector<std::uint8_t> row(rows.rowBytes());
    for (std::uint32_t r = 0; r < rows.rowCount(); ++r) {
        rows.next(row.data());
        deflater.add(row.data(), row.size());
    }
    return deflater.finish();
}

} // namespace qbhost::images
