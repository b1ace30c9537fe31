// Command 3000: the composite stamping job.
#pragma once

#include "call/reply_block.h"

#include <cstdint>

namespace qbsupport {

// 3000: earlier stamps taken off, then masks, page numbers, headers and footers, a text stamp
// and a picture stamp, each over its own pages, in one pass over the file and one save. The
// 90 + 5N fields are listed in commands/composite_fields.cpp.
int32_t CmdCompositeJob(char* args, int32_t& argLength, ReplyBlock reply);

} // namespace qbsupport
