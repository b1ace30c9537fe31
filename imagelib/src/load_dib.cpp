/*
 * Exported page loader: accepts the progress record by prepared slice, opens page `page` (0 =
 * first) of the kept file with messages shown, and decodes it to a DIB.
 */
#include "export_guard.h"
#include "page_directory.h"
#include "page_loading.h"

extern "C" HGLOBAL Plexi_LoadDIB(const char* tiffPath, int32_t page, PlexiProgress* progress) {
    using namespace plexi;
    return TrapExport<HGLOBAL>(nullptr, [&]() -> HGLOBAL {
        PlexiProgress* record = AcceptPreparedSlice(progress);
        KeptPage kept = OpenKeptPage(tiffPath, page, TiffMessages::Shown);
        if (!kept)
            return nullptr;
        return TiffPageToDib(kept.tiff(), record);
    });
}
