// EPSON Scan pairs: the input is the companion .ini, a NUL, then the multi-page file. Pages are
// counted, loaded and converted to TIFF.
#include "fuzz_input_file.h"
#include "plexi.h"

#include <algorithm>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const auto* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const std::size_t iniSize = split != nullptr ? static_cast<std::size_t>(split - data) : size;
    const std::size_t pagesOffset = split != nullptr ? iniSize + 1 : size;
    qbfuzz::InputFile pages(data + pagesOffset, size - pagesOffset, ".esc");
    // The companion sits beside the multi-page file under the same name.
    const std::string& path = pages.path();
    const std::string iniPath = path.substr(0, path.size() - 4) + ".ini";
    qbfuzz::InputFile ini(data, iniSize, "");
    if (std::rename(ini.c_str(), iniPath.c_str()) != 0)
        return 0;
    const int32_t count = EPSONScan_PageCount(path.c_str());
    for (int32_t page = 0; page < std::min<int32_t>(count, 3); ++page)
        if (HGLOBAL dib = EPSONScan_LoadDIB(path.c_str(), page, nullptr))
            DIBFree(dib);
    const std::string output = path + ".tif";
    Plexi_ConvertFromEpsonScan(output.c_str(), path.c_str(), nullptr);
    std::remove(output.c_str());
    std::remove(iniPath.c_str());
    return 0;
}
