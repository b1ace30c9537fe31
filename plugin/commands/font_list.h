// Command 2056: the font names the application may offer for text stamps, written to a file.
#pragma once

#include "call/reply_block.h"

#include <cstdint>

namespace qbsupport {

// 2056: path of the output file. Writes the twelve standard names, then the system font
// names, each followed by CR LF. Fails with the host's error text when the file cannot be
// written or the enumeration fails.
int32_t CmdWriteFontList(char* args, int32_t& argLength, ReplyBlock reply);

} // namespace qbsupport
