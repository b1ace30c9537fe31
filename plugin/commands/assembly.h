// Commands 2061, 2062 and 2101: documents assembled from pages of other PDF files and new blank
// pages. Source files are read only; the destination is written once, at the end, and a
// failed command leaves it as it was.
#pragma once

#include "call/reply_block.h"

#include <cstdint>

namespace qbsupport {

// 2061: destination, mode (1), page after which to insert, first source page, page count,
// insert flags, source path.
int32_t CmdInsertPages(char* args, int32_t& argLength, ReplyBlock reply);

// 2062: destination, N, insert flags, N items (a source path or a blank-page item "*..."),
// N source page indices, N rotation codes.
int32_t CmdMergePages(char* args, int32_t& argLength, ReplyBlock reply);

// 2101: destination, N1 sources, N2 pages they give, N3 blank pages, N1 source paths, N1 page
// scripts, N3 blank-page items, N2 + N3 target positions, N2 + N3 rotation codes, insert flags.
int32_t CmdAssembleDocument(char* args, int32_t& argLength, ReplyBlock reply);

} // namespace qbsupport
