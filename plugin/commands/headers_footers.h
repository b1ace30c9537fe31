// Commands 2075 and 2076: headers and footers stamped on a range of pages, and taken off.
#pragma once

#include "call/reply_block.h"

#include <cstdint>

namespace qbsupport {

// 2075: 25 fields (path, first, last, selection, number offset, the header's font, size,
// texts and margins, the footer's, format flags, blank pages). Saves in place.
int32_t CmdAddHeadersFooters(char* args, int32_t& argLength, ReplyBlock reply);
// 2076: path, six removal flags (header left, centre, right, footer left, centre, right),
// first, last, selection (tested on the 0-based index). Saves in place.
int32_t CmdRemoveHeadersFooters(char* args, int32_t& argLength, ReplyBlock reply);

} // namespace qbsupport
