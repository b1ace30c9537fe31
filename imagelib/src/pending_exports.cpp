// Weak placeholders for exports whose implementation lands in its own file: they keep the
// library, its ordinal table and the C interface check linking until then, and answer with the
// failure result. A strong definition elsewhere replaces each one; delete an entry here once
// its real file exists.
#include "plexi.h"

#define PLEXI_PENDING extern "C" __attribute__((weak))

PLEXI_PENDING int32_t Plexi_SaveBMP(const char*, int32_t, const char*) {
    return 0;
}
PLEXI_PENDING int32_t Plexi_CombineMultiImages(const char*, const char* const*, PlexiProgress*) {
    return 0;
}
PLEXI_PENDING int32_t Plexi_ConvertFromEpsonScan(const char*, const char*, PlexiProgress*) {
    return 0;
}
PLEXI_PENDING int32_t EPSONScan_PageCount(const char*) {
    return 0;
}
PLEXI_PENDING HGLOBAL EPSONScan_LoadDIB(const char*, int32_t, PlexiProgress*) {
    return nullptr;
}
PLEXI_PENDING int32_t Plexi_SaveTIFF(const char*, int32_t, const char*) {
    return 0;
}
