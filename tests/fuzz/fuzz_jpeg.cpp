// JPEG files decoded to a DIB, as the library loads JPEG pages.
#include "fuzz_input_file.h"
#include "page_loading.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qbfuzz::InputFile file(data, size, ".jpg");
    if (HGLOBAL dib = plexi::JpegFileToDib(file.c_str(), nullptr))
        DIBFree(dib);
    return 0;
}
