// Command 2071: a picture from a BMP file stamped on a range of pages of a PDF file.
#pragma once

#include "call/reply_block.h"

#include <cstdint>

namespace qbsupport {

// 2071: path, colour key mode, key colour, layout, opacity percent, picture path, tag, first,
// last (0-based; -1 or past the end: the last page), selection, blank pages, behind.
int32_t CmdStampImage(char* args, int32_t& argLength, ReplyBlock reply);

} // namespace qbsupport
