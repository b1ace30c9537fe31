// Where a command writes its reply, and small writers for it: clearing, little-endian integers,
// bounded texts. Below the channel, so that building blocks may write replies too.
#pragma once

#include "protocol/call_area.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qbsupport {

// Where the reply goes: as large as the call area leaves from the reply block's offset. The
// channel hands out a private buffer and copies the reply into the area afterwards: the first
// kClearedReplySize bytes always, bytes beyond them only as far as PutBytes wrote.
struct ReplyBlock {
    char* data = nullptr;
    std::size_t size = 0;
    std::size_t* extent = nullptr; // the furthest byte PutBytes wrote; may be null
    bool fits(std::size_t bytes) const { return bytes <= size; }
};

// Copies bytes to offset `at`; nothing past the block. The one writer for replies that may
// reach beyond kClearedReplySize (bitmaps, the information block).
inline void PutBytes(ReplyBlock reply, std::size_t at, const void* bytes, std::size_t n) {
    if (at > reply.size)
        return;
    if (n > reply.size - at)
        n = reply.size - at;
    std::memcpy(reply.data + at, bytes, n);
    if (reply.extent && at + n > *reply.extent)
        *reply.extent = at + n;
}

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
