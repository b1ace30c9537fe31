// How a shared library offers lookup by ordinal: it exports one array named by
// QB_ORDINAL_TABLE_SYMBOL, ended by an entry whose ordinal is 0. The module loader reads it.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QbOrdinalEntry {
    uint32_t ordinal;
    const char* name;
    void* address;
} QbOrdinalEntry;

#define QB_ORDINAL_TABLE_SYMBOL "QbOrdinalTable"

#ifdef __cplusplus
}
#endif
