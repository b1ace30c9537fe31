// The reply bitmap of 1051 and 2201: a 40-byte BITMAPINFOHEADER at offset 0 of the reply block,
// then the rows, bottom row first, BGR, padded to 4 bytes.
#pragma once

#include "call/reply_block.h"
#include "platform/device_context.h"

#include <cstddef>
#include <cstdint>

namespace qbsupport {

// Bytes the reply bitmap of a width x height target needs (0 for a non-positive size).
std::size_t ReplyBitmapBytes(int32_t width, int32_t height);

// True when the reply holds `needed` bytes; otherwise writes the error text that says how many
// bytes were needed and returns false (the caller fails the request).
bool CheckReplyRoom(ReplyBlock reply, std::size_t needed);

// Copies the bitmap of the render target into the reply; false (with the error text) when the
// reply block is too small. Nothing is written past the block.
bool WriteReplyBitmap(HBITMAP bitmap, ReplyBlock reply);

} // namespace qbsupport
