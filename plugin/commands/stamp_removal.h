// Commands 2069 and 2072: remove page numbers, or the stamps of one tag, from every page.
#pragma once

#include "call/reply_block.h"

#include <cstdint>

namespace qbsupport {

// 2069: path. Removes every top-level "Korv_pagenum" sequence and saves the file in place; a
// file without one is not written.
int32_t CmdRemovePageNumbers(char* args, int32_t& argLength, ReplyBlock reply);
// 2072: path, tag. Removes every top-level sequence with the tag and saves the file in place; a
// file without one is not written.
int32_t CmdRemoveTaggedContent(char* args, int32_t& argLength, ReplyBlock reply);

} // namespace qbsupport
