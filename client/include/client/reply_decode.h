// What the reply block of each command means, decoded into named fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qbclient {

struct ReplyField {
    enum class Kind { Integer, Text, Box };
    std::string name;
    Kind kind = Kind::Integer;
    int64_t number = 0;
    std::string text; // host code page, as the plug-in wrote it
    std::array<int32_t, 4> box{};
};

struct DecodedReply {
    std::vector<ReplyField> fields;
    // Bitmap commands: the packed DIB at the start of the reply block.
    const uint8_t* dib = nullptr;
    std::size_t dibSize = 0;
};

// Decodes the "RET_OK" reply block of `command` (`available` bytes from offset 38 to the end of
// the area). Commands without a reply give no fields. False, with `problem` set, when the block
// cannot hold what the command's reply must hold.
bool DecodeReply(int command, const uint8_t* block, std::size_t available, DecodedReply* out,
                 std::string* problem);

// The text of a "RET_NG" reply: up to its NUL, at most 512 bytes.
std::string ReplyErrorText(const uint8_t* block, std::size_t available);

// True for the commands whose reply is a bitmap (1051, 2201).
bool IsBitmapCommand(int command);

} // namespace qbclient
