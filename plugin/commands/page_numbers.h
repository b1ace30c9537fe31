// Commands 2068 and 2057: page numbers on a range of pages.
#pragma once

#include "call/reply_block.h"

#include <cstdint>

namespace qbsupport {

// 2068: path, first number, first, last (0-based; -1 or past the end: the last), the odd
// pages' position, margins, size, font, prefix, suffix, the same for even pages, blank pages,
// selection. Saves in place.
int32_t CmdNumberPages(char* args, int32_t& argLength, ReplyBlock reply);
// 2057: path, first number, first, last (1-based, inclusive), offset and distance (mm), size
// (points), font ("" is Courier): the bare number centred along the bottom edge.
int32_t CmdNumberPagesSimple(char* args, int32_t& argLength, ReplyBlock reply);

} // namespace qbsupport
