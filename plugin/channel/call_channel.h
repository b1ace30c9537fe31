// The call channel: the application writes one request into the named area and sends the call
// message to the plug-in window; the plug-in carries it out and leaves the reply in the area.
// The bytes themselves are defined in protocol/call_area.h.
#pragma once

#include "call/reply_block.h"

#include <cstdint>
#include <mutex>

namespace qbsupport {

using Dispatcher = int32_t (*)(int32_t command, char* args, int32_t& argLength, ReplyBlock reply);

// Carries out the request now in the call area under `lock`: maps the area, checks the header,
// copies the arguments out, dispatches and writes the reply header. Returns 1 when a reply
// header was written, 0 when the request was refused (the area is then left as it was).
int CarryOutRequest(std::recursive_mutex& lock, Dispatcher dispatch);

void SetCallError(int32_t code);
int32_t GetCallError();

} // namespace qbsupport
