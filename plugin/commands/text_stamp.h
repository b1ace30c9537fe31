// Command 2070: a line of text across the middle of a range of pages.
#pragma once

#include "call/reply_block.h"

#include <cstdint>

namespace qbsupport {

// 2070: path, text, (ignored), size (16.16), angle, fill, stroke, transparency, render code,
// tag, first, last (0-based; -1 or past the end: the last), selection, blank pages, behind.
int32_t CmdStampText(char* args, int32_t& argLength, ReplyBlock reply);

} // namespace qbsupport
