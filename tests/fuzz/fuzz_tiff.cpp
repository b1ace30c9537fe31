// TIFF files through the library's exports: page count, colour space, bits, LZW, each page
// decoded to a DIB and each page's Group 4 data as stored.
#include "fuzz_input_file.h"
#include "plexi.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qbfuzz::InputFile file(data, size, ".tif");
    const int32_t pages = Plexi_PageCount(file.c_str());
    Plexi_IsLZW(file.c_str());
    // A few pages are enough: later ones only repeat the same decoders.
    for (int32_t page = 0; page < std::min<int32_t>(pages, 3); ++page) {
        Plexi_GetCSInfo(file.c_str(), page);
        Plexi_GetBPS(file.c_str(), page);
        if (HGLOBAL dib = Plexi_LoadDIB(file.c_str(), page, nullptr))
            DIBFree(dib);
        if (HGLOBAL g4 = Plexi_LoadG4Data(file.c_str(), page, nullptr))
            GlobalFree(g4);
    }
    return 0;
}
