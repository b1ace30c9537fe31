// The fields of the assembly commands read on their own: blank-page items, rotation codes,
// insert flags, page scripts and the page order.
#include "assembly/page_fields.h"
#include "assembly/page_order.h"
#include "assembly/page_script.h"
#include "pdfhost/api/pd_model.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

namespace {

using namespace qbsupport;
using namespace qbapi;

TEST(BlankPageItem, NumbersStandAtCharacterTwoAndTwelve) {
    struct Case {
        std::string item;
        int32_t width, height;
    } cases[] = {
        {"* 595       842       1", 595, 842},
        {"*  595      842", 595, 842},            // blanks before a number are skipped
        {"* 612x      0", 612, 0},                // a number ends at the first non-digit
        {"* 612", 612, 0},                        // too short for a height
        {"*", 0, 0},                              // too short for either
        {"* 99999999999999999999", 32767, 32767}, // kept within 16.16
        {"* -20       -5", -20, -5},
        {"*842        595", 42, 595}, // character 2 is where the width starts, whatever precedes
    };
    for (const Case& c : cases) {
        BlankPageSize size = ParseBlankPageSize(c.item);
        EXPECT_EQ(size.width, c.width) << c.item;
        EXPECT_EQ(size.height, c.height) << c.item;
    }
    ASFixedRect box = BlankPageBox({595, 842});
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 842 << 16);
    EXPECT_EQ(box.right, 595 << 16);
    EXPECT_EQ(box.bottom, 0);
    EXPECT_TRUE(IsBlankPageItem("*"));
    EXPECT_FALSE(IsBlankPageItem("/tmp/*.pdf"));
    EXPECT_FALSE(IsBlankPageItem(""));
}

TEST(RotationCode, TurnsSetsOrKeeps) {
    struct Case {
        int64_t code;
        int32_t current;
        bool write;
        int32_t degrees;
    } cases[] = {
        {0, 90, false, 90}, {1, 0, true, 90},    {1, 270, true, 0},  {2, 90, true, 270},
        {3, 180, true, 90}, {4, 270, true, 0},   {5, 0, true, 90},   {6, 90, true, 180},
        {7, 0, true, 270},  {8, 180, true, 180}, {-1, 90, true, 90},
    };
    for (const Case& c : cases) {
        RotationChange change = RotationFromCode(c.code, c.current);
        EXPECT_EQ(change.write, c.write) << c.code << " on " << c.current;
        EXPECT_EQ(change.degrees, c.degrees) << c.code << " on " << c.current;
    }
}

TEST(InsertFlags, EachBitHasItsHostOption) {
    EXPECT_EQ(HostInsertFlags(0), 0);
    EXPECT_EQ(HostInsertFlags(1), kInsertAll);
    EXPECT_EQ(HostInsertFlags(2), kInsertBookmarks);
    EXPECT_EQ(HostInsertFlags(4), kInsertThreads);
    EXPECT_EQ(HostInsertFlags(6), kInsertBookmarks | kInsertThreads);
    EXPECT_EQ(HostInsertFlags(8), 0);
}

// Steps as text: "D first count" for a deletion, "I" for an insertion.
std::string Describe(const std::vector<ScriptStep>& steps) {
    std::string out;
    for (const ScriptStep& s : steps)
        out += s.action == ScriptAction::Insert
                   ? "I "
                   : "D" + std::to_string(s.first) + "," + std::to_string(s.count) + " ";
    return out;
}

TEST(PageScript, SixCharacterFields) {
    struct Case {
        std::string script;
        bool ok;
        std::string steps;
    } cases[] = {
        {"0     2     D     I     E     ", true, "D0,2 I "},
        {"0     2     DxxxxxIyyyyyE", true, "D0,2 I "}, // only first characters count
        {"I     E", true, "I "},
        {"E", true, ""},                           // a lone end field
        {"E     I     E     ", true, "I "},        // the first field is no end
        {"D     I     E     ", true, "D-1,-1 I "}, // no range yet
        {"3     1     D     0     1     D     I     E", true, "D3,1 D0,1 I "},
        {"1     2     E", true, ""},                    // a range alone does nothing
        {"1234567     E", true, ""},                    // a number stays in its field
        {"0     2     D     I     ", false, "D0,2 I "}, // no end field
        {"0     ", false, ""},                          // a range without its count
        {"", false, ""},
        {"I     Ex", true, "I "},
    };
    for (const Case& c : cases) {
        std::vector<ScriptStep> steps;
        EXPECT_EQ(ParsePageScript(c.script, &steps), c.ok) << c.script;
        EXPECT_EQ(Describe(steps), c.steps) << c.script;
    }
}

// Where each page ends when the moves are made as the host makes them.
std::vector<int> FinalOrder(const std::vector<int64_t>& positions) {
    std::vector<int> pages(positions.size());
    std::iota(pages.begin(), pages.end(), 0);
    for (const PageMove& m : ReorderMoves(positions)) {
        int page = pages[static_cast<std::size_t>(m.page)];
        pages.erase(pages.begin() + m.page);
        int index = m.after + 1 > m.page ? m.after : m.after + 1;
        pages.insert(pages.begin() + index, page);
    }
    return pages;
}

TEST(PageOrder, EveryPageLandsAtItsTarget) {
    struct Case {
        std::vector<int64_t> positions;
        std::vector<int> order; // order[i]: the page that ends at index i
    } cases[] = {
        {{2, 0, 1}, {1, 2, 0}},
        {{0, 1, 2}, {0, 1, 2}},
        {{1, 0}, {1, 0}},
        {{3, 2, 1, 0}, {3, 2, 1, 0}},
        {{4, 0, 3, 1, 2}, {1, 3, 4, 2, 0}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FinalOrder(c.positions), c.order);
    }
    EXPECT_TRUE(ReorderMoves({0, 1, 2}).empty());
    // Positions that are no order of the pages move nothing past the pages there are.
    for (const PageMove& m : ReorderMoves({7, 7, -1, 2}))
        EXPECT_TRUE(m.page >= 0 && m.page < 4 && m.after >= 0 && m.after < 4);
}

} // namespace
