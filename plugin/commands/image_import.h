// Command 2055: a scanned multi-page image file becomes a new PDF file, one page per image
// page, with progress text and the application's cancel marker honoured.
#pragma once

#include "call/reply_block.h"

#include <cstdint>

namespace qbsupport {

// 2055: image path, output PDF path. Reply: untouched, or the host's error text when the save
// fails. 1 when the PDF was saved.
int32_t CmdImageToPdf(char* args, int32_t& argLength, ReplyBlock reply);

} // namespace qbsupport
