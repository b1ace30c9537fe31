#include "client/reply_decode.h"

#include "client/call_request.h"
#include "platform/dib.h"

#include <algorithm>
#include <cstring>

namespace qbclient {
namespace {

constexpr const char* kInfoKeys[] = {"Author",   "CreationDate", "ModDate", "Creator",
                                     "Producer", "Title",        "Subject", "Keywords"};

int32_t ReadInt32(const uint8_t* p) {
    uint32_t value =
        uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return static_cast<int32_t>(value);
}

int16_t ReadInt16(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

ReplyField Integer(const char* name, int64_t value) {
    ReplyField field;
    field.name = name;
    field.number = value;
    return field;
}

// Reads NUL-terminated text at `offset` that ends within `limit` bytes and the block.
bool ReadText(const uint8_t* block, std::size_t available, std::size_t offset, std::size_t limit,
              std::string* text) {
    if (offset >= available)
        return false;
    std::size_t span = std::min(available - offset, limit);
    const void* end = std::memchr(block + offset, 0, span);
    if (!end)
        return false;
    text->assign(reinterpret_cast<const char*>(block + offset),
                 static_cast<const uint8_t*>(end) - (block + offset));
    return true;
}

bool DecodeInfo(const uint8_t* block, std::size_t available, DecodedReply* out) {
    std::size_t offset = 0;
    for (const char* key : kInfoKeys) {
        ReplyField field;
        field.name = key;
        field.kind = ReplyField::Kind::Text;
        // Each value: its text, then two zero bytes.
        if (!ReadText(block, available, offset, 512, &field.text) ||
            offset + field.text.size() + 2 > available || block[offset + field.text.size() + 1])
            return false;
        offset += field.text.size() + 2;
        out->fields.push_back(std::move(field));
    }
    if (offset + 4 > available)
        return false;
    out->fields.push_back(Integer("pages", ReadInt32(block + offset)));
    return true;
}

bool DecodeBitmap(const uint8_t* block, std::size_t available, DecodedReply* out) {
    qb::BITMAPINFOHEADER header;
    if (available < sizeof header)
        return false;
    std::memcpy(&header, block, sizeof header);
    if (!qb::DibFitsIn(header, available))
        return false;
    out->fields.push_back(Integer("width", header.biWidth));
    out->fields.push_back(Integer("height", header.biHeight));
    out->fields.push_back(Integer("bitCount", header.biBitCount));
    out->dib = block;
    out->dibSize = qb::DibPixelOffset(header) + qb::DibImageBytes(header);
    return true;
}

} // namespace

bool IsBitmapCommand(int command) {
    return command == 1051 || command == 2201;
}

bool DecodeReply(int command, const uint8_t* block, std::size_t available, DecodedReply* out,
                 std::string* problem) {
    *out = DecodedReply();
    std::size_t needed = 0;
    switch (command) {
    case 1003:
    case 1052:
        needed = 4;
        break;
    case 2063:
        needed = 2;
        break;
    case 1004:
    case 1053:
        needed = 8;
        break;
    case 2064:
    case 2065:
        needed = 16;
        break;
    default:
        break;
    }
    if (available < needed) {
        *problem = "the reply block is too short";
        return false;
    }
    switch (command) {
    case 1002: {
        ReplyField field;
        field.name = "text";
        field.kind = ReplyField::Kind::Text;
        if (!ReadText(block, available, 0, kReplyTextLimit, &field.text)) {
            *problem = "the reply text has no end";
            return false;
        }
        out->fields.push_back(std::move(field));
        return true;
    }
    case 1003:
        out->fields.push_back(Integer("pages", ReadInt32(block)));
        return true;
    case 1004:
        out->fields.push_back(Integer("permissions", ReadInt32(block)));
        out->fields.push_back(Integer("passwordFlags", ReadInt32(block + 4)));
        return true;
    case 1052:
        out->fields.push_back(Integer("rotation", ReadInt32(block)));
        return true;
    case 2063:
        out->fields.push_back(Integer("rotation", ReadInt16(block)));
        return true;
    case 1053:
        out->fields.push_back(Integer("width", ReadInt32(block)));
        out->fields.push_back(Integer("height", ReadInt32(block + 4)));
        return true;
    case 2064:
    case 2065: {
        ReplyField field;
        field.name = "box";
        field.kind = ReplyField::Kind::Box;
        for (std::size_t i = 0; i < 4; ++i)
            field.box[i] = ReadInt32(block + 4 * i);
        out->fields.push_back(field);
        return true;
    }
    case 2080:
        if (!DecodeInfo(block, available, out)) {
            *problem = "the document information reply is malformed";
            return false;
        }
        return true;
    case 1051:
    case 2201:
        if (!DecodeBitmap(block, available, out)) {
            *problem = "the bitmap reply does not fit the call area";
            return false;
        }
        return true;
    default:
        return true;
    }
}

std::string ReplyErrorText(const uint8_t* block, std::size_t available) {
    if (!block || available == 0)
        return {};
    std::size_t span = std::min(available, kReplyTextLimit - 1);
    const void* end = std::memchr(block, 0, span);
    std::size_t length = end ? static_cast<const uint8_t*>(end) - block : span;
    return std::string(reinterpret_cast<const char*>(block), length);
}

} // namespace qbclient
