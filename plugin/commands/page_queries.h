// Small commands on one page of a PDF file: rotation, displayed size, boxes, drawing into an
// application window, setting the rotation, deleting the page. Page indexes count from 0.
#pragma once

#include "call/reply_block.h"

#include <cstdint>

namespace qbsupport {

// 1052 / 2063: path; index. The rotation as 32 / 16 bits.
int32_t CmdGetPageRotation(char* args, int32_t& argLength, ReplyBlock reply);
int32_t CmdGetPageRotationShort(char* args, int32_t& argLength, ReplyBlock reply);
// 1053: path; index. Width and height in whole points as the reader sees the page.
int32_t CmdGetPageSize(char* args, int32_t& argLength, ReplyBlock reply);
// 2064 / 2065: path; index. The crop / media box as four 16.16 values; nothing on failure.
int32_t CmdGetCropBox(char* args, int32_t& argLength, ReplyBlock reply);
int32_t CmdGetMediaBox(char* args, int32_t& argLength, ReplyBlock reply);
// 1054: path; index; window; device context; x and y offset in pixels; zoom in percent. Draws
// into the surface the window published (device contexts do not cross processes here).
int32_t CmdDrawPage(char* args, int32_t& argLength, ReplyBlock reply);
// 2066: path; index; rotation. 2067: path; index. Both save the file in full.
int32_t CmdSetPageRotation(char* args, int32_t& argLength, ReplyBlock reply);
int32_t CmdDeletePage(char* args, int32_t& argLength, ReplyBlock reply);

} // namespace qbsupport
