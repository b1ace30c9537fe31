/*
 * Turns the reply block a command leaves in the call area into named fields. DecodeReply looks the
 * command up in a table giving its minimum block size, a decoder and a message for a failed
 * decode; commands not in the table succeed with no fields. Decoders read little-endian integers,
 * NUL-ended text or a DIB header. A bitmap reply keeps a pointer into the block rather than a
 * copy, so the block must outlive the DecodedReply. ReplyErrorText reads the text a failed call
 * leaves in the block.
 */
#include "client/reply_decode.h"

#include "client/call_request.h"
#include "platform/dib.h"

#include <algorithm>
#include <cstring>

namespace qbclient {
namespace {

using qbprotocol::Command;

constexpr const char* kInfoKeys[] = {"Author",   "CreationDate", "ModDate", "Creator",
                                     "Producer", "Title",        "Subject", "Keywords"};

// Assembles the value byte by byte, little-endian, so no alignment is needed; e.g. bytes 01 02 00
// 00 give 513.
int32_t ReadInt32(const uint8_t* p) {
    uint32_t value =
        uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return static_cast<int32_t>(value);
}

int16_t ReadInt16(const uint8_t* p) {
    // Bytes FF FF give -1, because the unsigned 16-bit value is reinterpreted as signed.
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
    // Fails when the offset is past the block, or when no NUL lies within min(limit, bytes left);
    // the NUL is not kept. E.g. offset 10, available 12 and limit 512 search two bytes.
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
    // After the eight values, a 4-byte page count must still fit.
    if (offset + 4 > available)
        return false;
    out->fields.push_back(Integer("pages", ReadInt32(block + offset)));
    return true;
}

bool DecodeBitmap(const uint8_t* block, std::size_t available, DecodedReply* out) {
    qb::BITMAPINFOHEADER header;
    if (available < sizeof header)
        return false;
    // Copies the header out rather than casting, since the block need not be aligned; DibFitsIn
    // must then accept it for the bytes available.
    std::memcpy(&header, block, sizeof header);
    if (!qb::DibFitsIn(header, available))
        return false;
    out->fields.push_back(Integer("width", header.biWidth));
    out->fields.push_back(Integer("height", header.biHeight));
    out->fields.push_back(Integer("bitCount", header.biBitCount));
    // The DIB stays in the block; only its start and the size computed by the DIB helpers are
    // recorded.
    out->dib = block;
    out->dibSize = qb::DibPixelOffset(header) + qb::DibImageBytes(header);
    return true;
}

bool DecodeText(const uint8_t* block, std::size_t available, DecodedReply* out) {
    ReplyField field;
    field.name = "text";
    field.kind = ReplyField::Kind::Text;
    // The text must end within kClearedReplySize bytes as well as within the block.
    if (!ReadText(block, available, 0, qbprotocol::kClearedReplySize, &field.text))
        return false;
    out->fields.push_back(std::move(field));
    return true;
}

// The fixed-size decoders ignore available, because DecodeReply has already checked the table's
// minimumSize.
bool DecodePageCount(const uint8_t* block, std::size_t, DecodedReply* out) {
    out->fields.push_back(Integer("pages", ReadInt32(block)));
    return true;
}

bool DecodeSecurity(const uint8_t* block, std::size_t, DecodedReply* out) {
    out->fields.push_back(Integer("permissions", ReadInt32(block)));
    out->fields.push_back(Integer("passwordFlags", ReadInt32(block + 4)));
    return true;
}

bool DecodeRotation(const uint8_t* block, std::size_t, DecodedReply* out) {
    out->fields.push_back(Integer("rotation", ReadInt32(block)));
    return true;
}

bool DecodeShortRotation(const uint8_t* block, std::size_t, DecodedReply* out) {
    out->fields.push_back(Integer("rotation", ReadInt16(block)));
    return true;
}

bool DecodePageSize(const uint8_t* block, std::size_t, DecodedReply* out) {
    out->fields.push_back(Integer("width", ReadInt32(block)));
    out->fields.push_back(Integer("height", ReadInt32(block + 4)));
    return true;
}

bool DecodeBox(const uint8_t* block, std::size_t, DecodedReply* out) {
    ReplyField field;
    field.name = "box";
    field.kind = ReplyField::Kind::Box;
    for (std::size_t i = 0; i < 4; ++i)
        field.box[i] = ReadInt32(block + 4 * i);
    out->fields.push_back(field);
    return true;
}

using Decoder = bool (*)(const uint8_t* block, std::size_t available, DecodedReply* out);

// The commands whose reply carries something: the bytes it must hold at least, how to read
// it, and what to say when it cannot be read. Commands not listed give no fields.
struct ReplyLayout {
    Command command;
    // 0 leaves every size check to the decoder.
    std::size_t minimumSize;
    Decoder decode;
    const char* problem;
};

constexpr const char* kShort = "the reply block is too short";

constexpr ReplyLayout kReplyLayouts[] = {
    {Command::GetInfo, 0, DecodeText, "the reply text has no end"},
    {Command::PageCount, 4, DecodePageCount, kShort},
    {Command::Security, 8, DecodeSecurity, kShort},
    {Command::GetPageRotation, 4, DecodeRotation, kShort},
    {Command::GetPageRotationShort, 2, DecodeShortRotation, kShort},
    {Command::GetPageSize, 8, DecodePageSize, kShort},
    {Command::GetCropBox, 16, DecodeBox, kShort},
    {Command::GetMediaBox, 16, DecodeBox, kShort},
    {Command::DocumentInfo, 0, DecodeInfo, "the document information reply is malformed"},
    {Command::Thumbnail, 0, DecodeBitmap, "the bitmap reply does not fit the call area"},
    {Command::RenderView, 0, DecodeBitmap, "the bitmap reply does not fit the call area"},
};

// A linear scan; the first entry for the command wins.
const ReplyLayout* FindLayout(int command) {
    for (const ReplyLayout& layout : kReplyLayouts)
        if (+layout.command == command)
            return &layout;
    return nullptr;
}

} // namespace

// True only for Thumbnail and RenderView, the two entries decoded as DIBs.
bool IsBitmapCommand(int command) {
    const ReplyLayout* layout = FindLayout(command);
    return layout && layout->decode == DecodeBitmap;
}

// Clears out first, so a failure leaves no stale fields; problem is written only when false is
// returned.
bool DecodeReply(int command, const uint8_t* block, std::size_t available, DecodedReply* out,
                 std::string* problem) {
    *out = DecodedReply();
    const ReplyLayout* layout = FindLayout(command);
    if (!layout)
        return true;
    // A block below the minimum fails with kShort, whatever message the entry gives.
    if (available < layout->minimumSize) {
        *problem = kShort;
        return false;
    }
    if (!layout->decode(block, available, out)) {
        *problem = layout->problem;
        return false;
    }
    return true;
}

// Returns the text up to the first NUL, or the first min(available, kClearedReplySize - 1) bytes
// when none is found. A null or empty block gives an empty string.
std::string ReplyErrorText(const uint8_t* block, std::size_t available) {
    if (!block || available == 0)
        return {};
    std::size_t span = std::min(available, qbprotocol::kClearedReplySize - 1);
    const void* end = std::memchr(block, 0, span);
    std::size_t length = end ? static_cast<const uint8_t*>(end) - block : span;
    return std::string(reinterpret_cast<const char*>(block), length);
}

} // namespace qbclient
