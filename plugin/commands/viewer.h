// Commands on the viewer's documents, the ones in front of the user: conversion of what the
// viewer imports, its interactive operation, opening a file for the user and taking back the
// document the user has in front, closing the viewer's document of a file. While the viewer is
// in a modal state each leaves the call error ERR_VIEWER_BUSY and does nothing.
#pragma once

#include "call/reply_block.h"

#include <cstdint>

namespace qbsupport {

// 2053: input path; output path. The input opened in the viewer (converted when it is no PDF),
// saved as PDF 1.4 (linearized) to the output, closed. 1 when that save wrote the output.
int32_t CmdConvertViaViewer(char* args, int32_t& argLength, ReplyBlock reply);
// 2054: path. The file opened in the viewer, the main window shown during the viewer's
// interactive operation on it, then closed.
int32_t CmdViewerOperation(char* args, int32_t& argLength, ReplyBlock reply);
// 2090: path; ignored; application window. Opens the file for the user; MSG_DOC_OPENED goes to
// the window once the viewer has it.
int32_t CmdOpenForUser(char* args, int32_t& argLength, ReplyBlock reply);
// 2091: non-empty text; output path; application window. The active document saved as PDF 1.3
// and closed. 1 when that save wrote the output.
int32_t CmdSaveActive(char* args, int32_t& argLength, ReplyBlock reply);
// 1201: path. Closes the first viewer document opened from exactly that path (no prompt).
int32_t CmdCloseViewerDocument(char* args, int32_t& argLength, ReplyBlock reply);

} // namespace qbsupport
