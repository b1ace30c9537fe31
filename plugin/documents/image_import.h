// Command 2055: a scanned multi-page image file becomes a new PDF file, one page per image
// page, with progress text and the application's cancel marker honoured.
#pragma once

#include "host/call_channel.h"
#include "pdfhost/api/types.h"

#include <cstdint>

namespace qbsupport {

// 2055: image path, output PDF path. Reply: untouched, or the host's error text when the save
// fails. 1 when the PDF was saved.
int32_t CmdImageToPdf(char* args, int32_t& argLength, ReplyBlock reply);

// Binds the image library beside the plug-in, reads every page of the image into a new
// document and unbinds the library again. Null when the library, the image or a page fails, or
// the call was cancelled.
qbapi::PDDoc ImportImageFile(const char* imagePath);

} // namespace qbsupport
