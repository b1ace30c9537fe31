// The host's function tables as plug-ins receive them: every entry filled, and the entries that
// begin long work refused once the host is asked to end.
#include "fixtures.h"

#include "core/host_stop.h"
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
    // The walk steps one pointer at a time while a whole slot fits. With first 0, size 24 and
    // 8-byte pointers, it checks offsets 0, 8 and 16.
    for (std::size_t at = first; at + sizeof(Slot) <= size; at += sizeof(Slot)) {
        Slot slot = nullptr;
        // memcpy reads the slot as a function pointer from raw bytes, whatever the table's
        // declared fields are.
        std::memcpy(&slot, static_cast<const char*>(table) + at, sizeof slot);
        if (slot == nullptr)
            nulls.push_back(at);
    }
    return nulls;
}

template <class T> const void* Registered() {
    // HostTables() is called before the lookup, and its result is not used.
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
    // PDSysFont is checked from enumSysFonts onward, past its leading size field, and that field
    // is compared with the struct size at the end.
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
        // An empty list means no null slot. A failure prints the byte offsets of every empty
        // entry.
        EXPECT_EQ(NullSlots(c.table, c.firstSlot, c.size), std::vector<std::size_t>{}) << c.name;
    }
    auto* sysFonts = static_cast<const PDSysFontTable*>(Registered<PDSysFontTable>());
    EXPECT_EQ(sysFonts->size, sizeof(PDSysFontTable));
}

class HostStop : public ::testing::Test {
protected:
    // Clearing the stop in TearDown keeps a failed test from leaving later tests refused.
    void TearDown() override { qbhost::ClearHostStop(); }
    TempDir dir;
};

// Work is refused, while reading, releasing and closing go on, so that a command unwinds.
TEST_F(HostStop, NewWorkIsCancelledButReleasesStillRun) {
    const Host& h = HostTables();
    std::string path = dir.file("a.pdf");
    MakePdf(path, Pages(2));
    PDDoc doc = Open(path);
    PDPage page = h.model.docAcquirePage(doc, 0);

    // After the stop, creating, acquiring, saving and opening are refused with kCancelled, while
    // the page count and the release still work.
    qbhost::RequestHostStop();
    ASFixedRect media{0, fixedFromInt(100), fixedFromInt(100), 0};
    EXPECT_EQ(CodeOf([&] { h.model.docCreatePage(doc, 0, media); }), err::kCancelled);
    EXPECT_EQ(CodeOf([&] { h.model.docAcquirePage(doc, 1); }), err::kCancelled);
    EXPECT_EQ(CodeOf([&] { Save(doc, kSaveFull, dir.file("b.pdf").c_str()); }), err::kCancelled);
    EXPECT_EQ(CodeOf([&] { Open(path); }), err::kCancelled);
    EXPECT_EQ(h.model.docGetNumPages(doc), 2);
    EXPECT_EQ(CodeOf([&] { h.model.pageRelease(page); }), kErrNone);

    // Once the stop is cleared, acquiring works again, and the document closes without error.
    qbhost::ClearHostStop();
    EXPECT_EQ(CodeOf([&] { h.model.pageRelease(h.model.docAcquirePage(doc, 1)); }), kErrNone);
    EXPECT_EQ(CodeOf([&] { h.model.docClose(doc); }), kErrNone);
}

} // namespace
