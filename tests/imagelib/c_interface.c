/* The library's C interface, checked from plain C: every export is declared with the expected
 * type, its address is taken, and the exported ordinal table agrees with it. */
#include "platform/ordinal_table.h"
#include "plexi.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

/* Read as an array ended by an entry whose ordinal is 0. Its first entries are compared in order
   with `expected`, then the end marker is checked. */
extern const QbOrdinalEntry QbOrdinalTable[];

/* One export as the table must list it: ordinal, exported name, and the address of the function
   the header declares. */
struct Expected {
    uint32_t ordinal;
    const char* name;
    void* address;
};

int main(void) {
    /* Entry i of the table is compared with entry i here, so the table must hold its exports in
       exactly this order. */
    const struct Expected expected[] = {
        {101, "Plexi_PageCount", (void*)&Plexi_PageCount},
        {102, "Plexi_LoadDIB", (void*)&Plexi_LoadDIB},
        {103, "Plexi_SaveBMP", (void*)&Plexi_SaveBMP},
        {110, "Plexi_CombineMultiImages", (void*)&Plexi_CombineMultiImages},
        {201, "Plexi_ConvertFromEpsonScan", (void*)&Plexi_ConvertFromEpsonScan},
        {202, "EPSONScan_PageCount", (void*)&EPSONScan_PageCount},
        {203, "EPSONScan_LoadDIB", (void*)&EPSONScan_LoadDIB},
        {500, "DIBFree", (void*)&DIBFree},
        {501, "DIBDraw", (void*)&DIBDraw},
        {502, "DIBStretchDraw", (void*)&DIBStretchDraw},
        {600, "Plexi_IsLZW", (void*)&Plexi_IsLZW},
        {610, "Plexi_GetCSInfo", (void*)&Plexi_GetCSInfo},
        {611, "Plexi_GetBPS", (void*)&Plexi_GetBPS},
        {620, "Plexi_SaveTIFF", (void*)&Plexi_SaveTIFF},
    };
    const size_t count = sizeof expected / sizeof expected[0];
    int failures = 0;
    size_t i;
    for (i = 0; i < count; ++i) {
        const QbOrdinalEntry* entry = &QbOrdinalTable[i];
        /* A null address, a wrong ordinal, a missing or different name, or a different address
           each count as one failure. The loop goes on, so every mismatching entry is reported. */
        if (!expected[i].address || entry->ordinal != expected[i].ordinal || !entry->name ||
            strcmp(entry->name, expected[i].name) != 0 || entry->address != expected[i].address) {
            fprintf(stderr, "ordinal table entry %u (%s) does not match\n",
                    (unsigned)expected[i].ordinal, expected[i].name);
            ++failures;
        }
    }
    /* The table must end right after `count` entries. An extra entry before the 0 ordinal fails
       here. */
    if (QbOrdinalTable[count].ordinal != 0) {
        fprintf(stderr, "ordinal table is not ended after %u entries\n", (unsigned)count);
        ++failures;
    }
    /* The record the plug-in fills: a pointer-sized callback, sized by sizeof. */
    if (offsetof(PlexiProgress, callback) % sizeof(void*) != 0 ||
        offsetof(PlexiProgress, span) <= offsetof(PlexiProgress, base)) {
        fprintf(stderr, "PlexiProgress layout is unexpected\n");
        ++failures;
    }
    /* Handles pass through the global-memory functions the header offers. */
    {
        /* A 16-byte GHND block must lock to memory, report size 16, unlock with result 0, and come
           back as NULL from DIBFree. */
        HGLOBAL block = GlobalAlloc(GHND, 16);
        void* data = GlobalLock(block);
        if (!data || GlobalSize(block) != 16 || GlobalUnlock(block) != 0 ||
            DIBFree(block) != NULL) {
            fprintf(stderr, "global memory through plexi.h does not work\n");
            ++failures;
        }
    }
    /* Null file names and handles must give the failure values: -1 from Plexi_GetBPS, NULL from
       both loaders, 0 from DIBDraw. */
    if (Plexi_GetBPS(NULL, 0) != -1 || Plexi_LoadDIB(NULL, 0, NULL) != NULL ||
        Plexi_LoadG4Data(NULL, 0, NULL) != NULL || DIBDraw(NULL, NULL, 0, 0, -1, -1, 0, 0) != 0) {
        fprintf(stderr, "failure results through the C interface are wrong\n");
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
