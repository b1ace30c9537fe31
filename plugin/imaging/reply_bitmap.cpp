#include "imaging/reply_bitmap.h"

#include "call/reply_block.h"
#include "imaging/render_target.h"
#include "platform/dib.h"

#include <cstdio>
#include <cstring>

namespace qbsupport {

std::size_t ReplyBitmapBytes(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0)
        return 0;
    return sizeof(qb::BITMAPINFOHEADER) + qb::DibRowStride(width, 24) * std::size_t(height);
}

bool CheckReplyRoom(ReplyBlock reply, std::size_t needed) {
    if (reply.fits(needed))
        return true;
    char text[160];
    std::snprintf(text, sizeof text,
                  "The reply needs %zu bytes but the call area leaves room for %zu.", needed,
                  reply.size);
    ClearReply(reply);
    PutText(reply, text);
    return false;
}

bool WriteReplyBitmap(HBITMAP bitmap, ReplyBlock reply) {
    qb::SurfaceView view = qb::BitmapSurface(bitmap);
    std::size_t needed = ReplyBitmapBytes(view.width, view.height);
    if (needed == 0 || view.stride != qb::DibRowStride(view.width, 24) ||
        !CheckReplyRoom(reply, needed))
        return false;
    qb::BITMAPINFOHEADER header = SurfaceDibHeader(view);
    std::memcpy(reply.data, &header, sizeof header);
    // The surface's rows are the DIB's rows: one copy, in the order they are stored.
    std::memcpy(reply.data + sizeof header, view.bits, header.biSizeImage);
    return true;
}

} // namespace qbsupport
