// Document information: one information entry, page count and security state of a PDF file
// (1001-1004), and all standard entries with the page count at once (2080).
#pragma once

#include "call/reply_block.h"

#include <cstdint>

namespace qbsupport {

// 1001: path, key, value in the host code page. Sets the entry and saves the file in full;
// refuses documents whose permissions forbid modification. No reply text.
int32_t CmdSetInfo(char* args, int32_t& argLength, ReplyBlock reply);
// 1002: path, key. The entry's text in the host code page, or the host's error text.
int32_t CmdGetInfo(char* args, int32_t& argLength, ReplyBlock reply);
// 1003: path. Bytes 0-3: the page count, 0 when the file does not open. Always succeeds.
int32_t CmdPageCount(char* args, int32_t& argLength, ReplyBlock reply);
// 1004: path. Bytes 0-3: permissions word; 4-7: password flags. Always succeeds.
int32_t CmdSecurity(char* args, int32_t& argLength, ReplyBlock reply);

// 2080: path. Reply: each of Author, CreationDate, ModDate, Creator, Producer, Title, Subject,
// Keywords as host code page text and two zero bytes, then the page count (32-bit). On failure
// the host's error text; a reply that would not fit the call area fails with a text saying so.
int32_t CmdDocumentInfo(char* args, int32_t& argLength, ReplyBlock reply);

} // namespace qbsupport
