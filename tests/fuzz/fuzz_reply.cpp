// Reply blocks as the client decodes them: the first byte picks the command, the rest is the
// block. Bitmap replies are also written out as BMP and PNG files.
#include "client/bitmap_file.h"
#include "client/reply_decode.h"
#include "fuzz_input_file.h"

#include <cstdio>
#include <string>

namespace {

constexpr int kCommands[] = {1002, 1003, 1004, 1051, 1052, 1053,
                             2063, 2064, 2065, 2080, 2201, 1001};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const int command = kCommands[data[0] % (sizeof kCommands / sizeof kCommands[0])];
    const uint8_t* block = data + 1;
    const std::size_t available = size - 1;
    qbclient::ReplyErrorText(block, available);
    qbclient::DecodedReply reply;
    std::string problem;
    if (!qbclient::DecodeReply(command, block, available, &reply, &problem))
        return 0;
    if (reply.dib == nullptr)
        return 0;
    if (reply.dib < block || reply.dibSize > available ||
        static_cast<std::size_t>(reply.dib - block) > available - reply.dibSize)
        __builtin_trap(); // the DIB must lie inside the block
    qbfuzz::InputFile out(nullptr, 0, ".bmp");
    std::string error;
    qbclient::WriteBmpFile(out.path(), reply.dib, reply.dibSize, &error);
    qbclient::WritePngFile(out.path(), reply.dib, reply.dibSize, &error);
    return 0;
}
