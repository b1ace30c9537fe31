/*
 * Builds the request bytes written to the call area, sizes that area, and parses what the plug-in
 * leaves there. BuildRequest lays out a header of tag, total size and command, followed by
 * NUL-ended arguments. CallAreaSize builds the same request to learn its size and adds room for
 * the largest expected reply. ParseReplyHeader reads the fixed-width status and length at the
 * front of the area. ParseProgress copies a progress line from its own offset, since the plug-in
 * may still be writing it.
 */
#include "client/call_request.h"

#include "platform/dib.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

namespace qbclient {

namespace wire = qbprotocol;

std::vector<uint8_t> BuildRequest(int command, const std::vector<std::string>& args) {
    std::size_t argBytes = 0;
    for (const std::string& arg : args)
        argBytes += std::strlen(arg.c_str()) + 1; // an argument ends at its first NUL
    // The size counts the header, which holds the size: settle its digits by iteration.
    const std::string tail = ":" + std::to_string(command);
    std::string header;
    std::size_t total = 0;
    // The total must count its own digits. With tag length T, tail ":5" and 10 argument bytes,
    // total is T+14+digits. One digit is tried first (T+15); if that prints in two digits, the
    // loop tries two and gets T+16.
    for (std::size_t digits = 1;; ++digits) {
        // Tag, ':', the size digits, the tail, the header's NUL, then the argument bytes.
        total = wire::kRequestTagLength + 1 + digits + tail.size() + 1 + argBytes;
        if (std::to_string(total).size() == digits)
            break;
    }
    header = std::string(wire::kRequestTag) + ":" + std::to_string(total) + tail;
    std::vector<uint8_t> request(header.begin(), header.end());
    request.push_back(0);
    for (const std::string& arg : args) {
        const char* text = arg.c_str();
        request.insert(request.end(), text, text + std::strlen(text) + 1);
    }
    return request;
}

// Skips leading spaces, takes an optional sign, then reads digits, saturating instead of
// overflowing. Text with no digits gives 0, so "12x" gives 12 and "abc" gives 0.
long long LeadingNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Stops before value*10+9 could pass LLONG_MAX; e.g. twenty 9s return LLONG_MAX, or
        // LLONG_MIN after a '-'.
        if (value > (LLONG_MAX - 9) / 10)
            return negative ? LLONG_MIN : LLONG_MAX;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

// For the two bitmap commands, returns the size of a 24-bit DIB: a 40-byte header plus height rows
// of DibRowStride bytes. E.g. 100 by 50 with a 300-byte row gives 40 + 300*50 = 15040. Returns 0
// when no bitmap is expected or a side is not positive, and SIZE_MAX when the size cannot be held.
std::size_t ReplyBytesNeeded(int command, const std::vector<std::string>& args) {
    // 1051: path, page, box width, box height (the fitted page never exceeds the box);
    // 2201: path, page index, bitmap width, bitmap height, ...
    if ((command != +wire::Command::Thumbnail && command != +wire::Command::RenderView) ||
        args.size() < 4)
        return 0;
    long long width = LeadingNumber(args[2]);
    long long height = LeadingNumber(args[3]);
    if (width <= 0 || height <= 0)
        return 0;
    if (width > INT32_MAX || height > INT32_MAX)
        return SIZE_MAX;
    std::size_t stride = qb::DibRowStride(width, 24);
    if (stride > (SIZE_MAX - 40) / static_cast<std::size_t>(height))
        return SIZE_MAX;
    return 40 + stride * static_cast<std::size_t>(height);
}

// Returns 0 when the request or the expected reply exceeds kMaxAreaSize. Otherwise it takes the
// largest of the requested (or default) size, the request size and the reply floor.
std::size_t CallAreaSize(int command, const std::vector<std::string>& args, std::size_t requested) {
    std::size_t size = requested ? requested : kDefaultAreaSize;
    std::size_t request = BuildRequest(command, args).size();
    std::size_t reply = ReplyBytesNeeded(command, args);
    if (reply > kMaxAreaSize || request > kMaxAreaSize)
        return 0;
    // The plug-in does not bound its reply by the area: never make the area smaller than it.
    std::size_t floor = wire::kReplyBlockOffset + std::max(reply, wire::kClearedReplySize);
    size = std::max({size, request, floor});
    // The floor adds kReplyBlockOffset to the reply, so it can pass the limit even when the reply
    // alone did not.
    return size > kMaxAreaSize ? 0 : size;
}

// Requires size to reach kReplyBlockOffset before any byte is read. It then checks the tag, a ':'
// after it and at kReplyLengthSeparator, a NUL at kReplyHeaderLength, and a status of kReplyOk or
// kReplyFailed. Anything else gives nullopt.
std::optional<ReplyHeader> ParseReplyHeader(const uint8_t* area, std::size_t size) {
    if (size < wire::kReplyBlockOffset || area[wire::kReplyHeaderLength] != 0)
        return std::nullopt;
    const char* text = reinterpret_cast<const char*>(area);
    if (std::memcmp(text, wire::kRequestTag, wire::kRequestTagLength) != 0 ||
        text[wire::kRequestTagLength] != ':' || text[wire::kReplyLengthSeparator] != ':')
        return std::nullopt;
    ReplyHeader header;
    const char* status = text + wire::kReplyStatusOffset;
    if (std::memcmp(status, wire::kReplyOk, wire::kReplyStatusLength) == 0)
        header.ok = true;
    else if (std::memcmp(status, wire::kReplyFailed, wire::kReplyStatusLength) != 0)
        return std::nullopt;
    const char* digitsStart = text + wire::kReplyLengthSeparator + 1;
    // The length is the text between the separator and the header's end and may be padded with
    // spaces; an all-space field is refused.
    std::string number(digitsStart, text + wire::kReplyHeaderLength);
    std::size_t digits = number.find_first_not_of(' ');
    if (digits == std::string::npos)
        return std::nullopt;
    long long value = LeadingNumber(number);
    // Refuses a length outside the int32 range, which includes a saturated LeadingNumber result.
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    header.length = static_cast<int32_t>(value);
    return header;
}

// Returns 100 for the done marker, 0 to 99 for a "\n%N" line, and nullopt otherwise.
std::optional<int> ParseProgress(const uint8_t* area, std::size_t size) {
    // Copy first: the plug-in may change the bytes while we look at them.
    char text[16] = {};
    if (size < wire::kProgressOffset + sizeof text)
        return std::nullopt;
    // The volatile reads fetch each byte from the shared area into the local copy, and every check
    // below works on that one snapshot.
    const volatile uint8_t* source = area + wire::kProgressOffset;
    for (std::size_t i = 0; i < sizeof text; ++i)
        text[i] = static_cast<char>(source[i]);
    if (text[0] != '\n')
        return std::nullopt;
    if (std::strcmp(text + 1, wire::kProgressDone) == 0)
        return 100;
    if (text[1] != '%' || !std::isdigit(static_cast<unsigned char>(text[2])))
        return std::nullopt;
    int value = 0;
    std::size_t i = 2;
    // Digits are capped at 1000 so a long run cannot overflow, and a NUL must follow them within
    // the 16 bytes. So "\n%42" gives 42, while "\n%100" is held to 99, leaving 100 to the done
    // marker alone.
    for (; i < sizeof text && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min(value * 10 + (text[i] - '0'), 1000);
    if (i == sizeof text || text[i] != 0)
        return std::nullopt;
    return std::min(value, 99);
}

} // namespace qbclient
