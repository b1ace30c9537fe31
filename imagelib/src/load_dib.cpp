#include "export_guard.h"
#include "page_loading.h"
#include "tiff_open.h"

extern "C" HGLOBAL Plexi_LoadDIB(const char* tiffPath, int32_t page, PlexiProgress* progress) {
    using namespace plexi;
    return TrapExport<HGLOBAL>(nullptr, [&]() -> HGLOBAL {
        PlexiProgress* record = AcceptPreparedSlice(progress);
        if (page < 0)
            return nullptr;
        TiffHandle tiff = OpenTiff(tiffPath, "r");
        if (!tiff || !TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(page)))
            return nullptr;
        return TiffPageToDib(tiff.get(), record);
    });
}
