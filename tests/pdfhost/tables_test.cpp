// The host's function tables as plug-ins receive them: every entry filled.
#include "fixtures.h"

#include "core/tables.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

using namespace qbapi;
using namespace qbtest;

namespace {

using Slot = void (*)();

// Byte offsets of the null function slots of a table, from offset `first` to its end.
std::vector<std::size_t> NullSlots(const void* table, std::size_t first, std::size_t size) {
    std::vector<std::size_t> nulls;
    for (std::size_t at = first; at + sizeof(Slot) <= size; at += sizeof(Slot)) {
        Slot slot = nullptr;
        std::memcpy(&slot, static_cast<const char*>(table) + at, sizeof slot);
        if (slot == nullptr)
            nulls.push_back(at);
    }
    return nulls;
}

template <class T> const void* Registered() {
    HostTables();
    return qbhost::LookupTable(T::kName, T::kVersion);
}

struct TableCase {
    const char* name;
    const void* table;
    std::size_t firstSlot; // past a leading size field
    std::size_t size;
};

TEST(HostTables, EveryEntryOfEveryTableIsFilled) {
    const TableCase cases[] = {
        {"core", &qbhost::CoreTableInstance(), 0, sizeof(CoreTable)},
        {"AcroSupport", Registered<AcroSupportTable>(), 0, sizeof(AcroSupportTable)},
        {"Cos", Registered<CosTable>(), 0, sizeof(CosTable)},
        {"PDModel 5", Registered<PDModelTable>(), 0, sizeof(PDModelTable)},
        {"PDModel 6", Registered<PDModelDrawTable>(), 0, sizeof(PDModelDrawTable)},
        {"PDFEditRead", Registered<PDFEditReadTable>(), 0, sizeof(PDFEditReadTable)},
        {"PDFEditWrite", Registered<PDFEditWriteTable>(), 0, sizeof(PDFEditWriteTable)},
        {"PagePDEContent", Registered<PagePDEContentTable>(), 0, sizeof(PagePDEContentTable)},
        {"PDSysFont", Registered<PDSysFontTable>(), offsetof(PDSysFontTable, enumSysFonts),
         sizeof(PDSysFontTable)},
        {"AcroView", Registered<AcroViewTable>(), 0, sizeof(AcroViewTable)},
    };
    for (const TableCase& c : cases) {
        ASSERT_NE(c.table, nullptr) << c.name;
        EXPECT_EQ(NullSlots(c.table, c.firstSlot, c.size), std::vector<std::size_t>{}) << c.name;
    }
    auto* sysFonts = static_cast<const PDSysFontTable*>(Registered<PDSysFontTable>());
    EXPECT_EQ(sysFonts->size, sizeof(PDSysFontTable));
}

} // namespace
