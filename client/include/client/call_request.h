// The bytes of the call channel as the application side writes and reads them: the request
// header and argument block, the reply header, the progress text and the cancel marker. The
// wire constants themselves live in protocol/.
#pragma once

#include "protocol/call_area.h"
#include "protocol/commands.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qbclient {

constexpr std::size_t kDefaultAreaSize = 4u << 20;
constexpr std::size_t kMaxAreaSize = 1u << 30;

// "<tag>:<total size>:<command>" NUL, then each argument and its NUL.
std::vector<uint8_t> BuildRequest(int command, const std::vector<std::string>& args);

// A number read as the plug-in reads it: leading blanks, one sign, leading digits; 0 otherwise.
long long LeadingNumber(const std::string& text);

// The bytes the reply of `command` may need after the reply header (bitmap commands size
// their reply from their arguments); 0 when nothing beyond the usual text is known.
std::size_t ReplyBytesNeeded(int command, const std::vector<std::string>& args);
// The area size to create: at least the request, a reply text and the reply the command needs;
// `requested` (0 = the default of 4 MiB) otherwise. 0 when that exceeds kMaxAreaSize.
std::size_t CallAreaSize(int command, const std::vector<std::string>& args, std::size_t requested);

struct ReplyHeader {
    bool ok = false; // "RET_OK", else "RET_NG"
    int32_t length = 0;
};
// Reads the reply header; empty when the bytes are not one.
std::optional<ReplyHeader> ParseReplyHeader(const uint8_t* area, std::size_t size);

// Progress of a running command: 0..99, or 100 for "FIN"; empty when no progress text is there
// (yet). The plug-in may be rewriting the text while we read: anything odd reads as empty.
std::optional<int> ParseProgress(const uint8_t* area, std::size_t size);

} // namespace qbclient
