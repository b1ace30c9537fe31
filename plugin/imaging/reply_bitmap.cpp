/*
 * Sizes, checks and fills the reply block with a 24-bit bitmap. WriteReplyBitmap reads the
 * bitmap's surface and sizes it with ReplyBitmapBytes. CheckReplyRoom writes the error text when
 * the block is short. The header then goes at offset 0, with the rows straight after.
 */
#include "imaging/reply_bitmap.h"

#include "call/reply_block.h"
#include "imaging/render_target.h"
#include "platform/dib.h"
#include "resources/string_table.h"

#include <cstdio>
#include <cstring>

namespace qbsupport {

std::size_t ReplyBitmapBytes(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0)
        return 0;
    // For 10 x 2, each 30-byte row pads to 32, so the total is 40 + 64 = 104 bytes.
    return sizeof(qb::BITMAPINFOHEADER) + qb::DibRowStride(width, 24) * std::size_t(height);
}

bool CheckReplyRoom(ReplyBlock reply, std::size_t needed) {
    if (reply.fits(needed))
        return true;
    char text[kResourceTextSize];
    // Our own table's format, two numbers in both languages.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof text, LoadResourceText(kStrReplyNeedsBytes), needed, reply.size);
#pragma GCC diagnostic pop
    // The block is cleared first, so the error text is all it holds.
    ClearReply(reply);
    PutText(reply, text);
    return false;
}

bool WriteReplyBitmap(HBITMAP bitmap, ReplyBlock reply) {
    qb::SurfaceView view = qb::BitmapSurface(bitmap);
    std::size_t needed = ReplyBitmapBytes(view.width, view.height);
    // A stride other than the packed one would put rows out of place in the single copy below, so
    // such a surface is refused.
    if (needed == 0 || view.stride != qb::DibRowStride(view.width, 24) ||
        !CheckReplyRoom(reply, needed))
        return false;
    qb::BITMAPINFOHEADER header = SurfaceDibHeader(view);
    PutBytes(reply, 0, &header, sizeof header);
    // The surface's rows are the DIB's rows: one copy, in the order they are stored.
    PutBytes(reply, sizeof header, view.bits, header.biSizeImage);
    return true;
}

} // namespace qbsupport
