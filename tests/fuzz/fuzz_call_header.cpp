// Call areas: the request header, then the argument block read as texts and numbers the way
// command handlers read them.
#include "channel/arguments.h"
#include "channel/request_header.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qbsupport::LeadingNumber(reinterpret_cast<const char*>(data), size);
    std::optional<qbsupport::RequestHeader> header = qbsupport::ParseRequestHeader(data, size);
    if (!header)
        return 0;
    if (header->totalSize > static_cast<int64_t>(size) ||
        header->argumentOffset() > static_cast<std::size_t>(header->totalSize))
        __builtin_trap(); // the header must never claim more than the area holds
    // The channel keeps a NUL after the argument block; give the block exactly that and no more.
    const int32_t length = header->argumentLength();
    std::vector<char> args(static_cast<std::size_t>(length) + 1, '\0');
    std::memcpy(args.data(), data + header->argumentOffset(), static_cast<std::size_t>(length));
    const qbsupport::ArgumentFields fields(args.data(), length);
    for (std::size_t index = 0; index < 8; ++index) {
        const char* text = fields.text(index);
        if (text < args.data() || text > args.data() + length) {
            if (*text != '\0')
                __builtin_trap(); // only the shared empty text may lie outside the block
        }
        fields.number(index);
    }
    return 0;
}
