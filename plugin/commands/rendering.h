// Commands 1051 and 2201: a page rendered into a bitmap that goes back in the reply block.
#pragma once

#include "call/reply_block.h"

#include <cstdint>

namespace qbsupport {

// 1051: path; page number (1 = first); box width; box height. The page fitted into the box.
// 0 without error text on failure, except when the bitmap does not fit the call area.
int32_t CmdThumbnail(char* args, int32_t& argLength, ReplyBlock reply);
// 2201: path; page index (0 = first); bitmap width; bitmap height; zoom in 16.16 (0 = fit);
// x and y offsets in points. The host's error text on failure.
int32_t CmdRenderView(char* args, int32_t& argLength, ReplyBlock reply);

} // namespace qbsupport
