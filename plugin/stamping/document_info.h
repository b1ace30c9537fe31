// Command 2080: the eight standard information entries and the page count in one reply.
#pragma once

#include "host/call_channel.h"

#include <cstdint>

namespace qbsupport {

// 2080: path. Reply: each of Author, CreationDate, ModDate, Creator, Producer, Title, Subject,
// Keywords as host code page text and two zero bytes, then the page count (32-bit). On failure
// the host's error text; a reply that would not fit the call area fails with a text saying so.
int32_t CmdDocumentInfo(char* args, int32_t& argLength, ReplyBlock reply);

} // namespace qbsupport
