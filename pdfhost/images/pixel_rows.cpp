/*
 * Fills the caller's row buffer, pulling from the reader until exactly rowBytes have arrived.
 */
#include "images/pixel_rows.h"

#include "core/error_text.h"

namespace qbhost::images {

// Loops because read may return fewer bytes than asked; a count of zero, or more than was asked,
// raises kBadParameter.
void PixelRows::next(std::uint8_t* row) {
    std::size_t have = 0;
    while (have < rowBytes_) {
        std::size_t got = read_(reinterpret_cast<char*>(row) + have, rowBytes_ - have);
        if (got == 0 || got > rowBytes_ - have)
            Raise(qbapi::err::kBadParameter);
        have += got;
    }
}

} // namespace qbhost::images
