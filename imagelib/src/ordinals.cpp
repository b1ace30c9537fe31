// Lookup by ordinal for the module loader: every export with its fixed ordinal.
#include "plexi.h"

#include "platform/ordinal_table.h"

// Builds one entry: the fixed ordinal, the function's name turned into a string by the
// preprocessor's #, and its address as an untyped pointer.
#define PLEXI_ORDINAL(number, function)                                                            \
    { number, #function, reinterpret_cast<void*>(&function) }

// The all-zero last entry marks the end, since the array carries no count of its own; the ordinals
// skip numbers, so they are not indexes into it.
extern "C" PLEXI_API const QbOrdinalEntry QbOrdinalTable[] = {
    PLEXI_ORDINAL(101, Plexi_PageCount),
    PLEXI_ORDINAL(102, Plexi_LoadDIB),
    PLEXI_ORDINAL(103, Plexi_SaveBMP),
    PLEXI_ORDINAL(110, Plexi_CombineMultiImages),
    PLEXI_ORDINAL(201, Plexi_ConvertFromEpsonScan),
    PLEXI_ORDINAL(202, EPSONScan_PageCount),
    PLEXI_ORDINAL(203, EPSONScan_LoadDIB),
    PLEXI_ORDINAL(500, DIBFree),
    PLEXI_ORDINAL(501, DIBDraw),
    PLEXI_ORDINAL(502, DIBStretchDraw),
    PLEXI_ORDINAL(600, Plexi_IsLZW),
    PLEXI_ORDINAL(610, Plexi_GetCSInfo),
    PLEXI_ORDINAL(611, Plexi_GetBPS),
    PLEXI_ORDINAL(620, Plexi_SaveTIFF),
    {0, nullptr, nullptr},
};
