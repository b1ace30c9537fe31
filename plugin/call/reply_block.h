// Where a command writes its reply, and small writers for it: clearing, little-endian integers,
// bounded texts. Below the channel, so that building blocks may write replies too.
#pragma once

#include "protocol/call_area.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qbsupport {

// The call area from the reply block's offset to its end.
struct ReplyBlock {
    char* data = nullptr;
    std::size_t size = 0;
    bool fits(std::size_t bytes) const { return bytes <= size; }
};

// Clears the first `bytes` of the reply (the channel guarantees kClearedReplySize).
inline void ClearReply(ReplyBlock reply, std::size_t bytes = qbprotocol::kClearedReplySize) {
    std::memset(reply.data, 0, bytes < reply.size ? bytes : reply.size);
}

inline void PutInt32(char* at, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline void PutInt16(char* at, int16_t value) {
    uint16_t v = static_cast<uint16_t>(value);
    at[0] = static_cast<char>(v & 0xFF);
    at[1] = static_cast<char>(v >> 8);
}

// Copies text up to its NUL, at most size - 1 bytes, and terminates it.
inline void PutText(ReplyBlock reply, const char* text, std::size_t size = 512) {
    if (size > reply.size)
        size = reply.size;
    if (size == 0)
        return;
    std::size_t n = strnlen(text, size - 1);
    std::memcpy(reply.data, text, n);
    reply.data[n] = '\0';
}

} // namespace qbsupport
