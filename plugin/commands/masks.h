// Command 2102: white masks drawn on a range of pages of a PDF file.
#pragma once

#include "call/reply_block.h"

#include <cstdint>

namespace qbsupport {

// 2102: path, first, last, skip blank pages, count, then count times type, left, top,
// right, bottom (whole points).
int32_t CmdDrawMasks(char* args, int32_t& argLength, ReplyBlock reply);

} // namespace qbsupport
