// Command 2051: a page rendered at a percentage scale and written as an uncompressed BMP or a
// JPEG file.
#pragma once

#include "call/reply_block.h"

#include <cstdint>

namespace qbsupport {

// 2051: path; format (0 BMP, 1 JPEG); page number (1 = first); scale in percent; output path;
// JPEG quality. 1 when the file was written. The reply stays cleared.
int32_t CmdRenderToFile(char* args, int32_t& argLength, ReplyBlock reply);

} // namespace qbsupport
