// Program files: the fixed file information of their version resource.
#include "fuzz_input_file.h"
#include "platform/pe_version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qbfuzz::InputFile file(data, size, ".exe");
    std::optional<qb::FixedFileInfo> info = qb::ReadFixedFileInfo(file.path());
    if (info && info->signature != qb::kFixedFileInfoSignature)
        __builtin_trap(); // a reader that accepts a block must have checked its signature
    return 0;
}
