// Command 2102 in this process: masks by position code, replacement, ranges, blank pages,
// refusals that leave the file unchanged.
#include "command_fixture.h"
#include "edit_fixtures.h"

namespace {

using qbtest::ContentPdf;
using qbtest::RunCommand;

constexpr int32_t kDrawMasks = 2102;
constexpr int32_t kRemoveTagged = 2072;
const std::string kCbMask =
    "/korvqnmasktag1_cb BMC\nq\n1 1 1 rg\n1 1 1 RG\n1 i\n100 150 200 50 re\nf\nQ\nEMC\n";

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class MaskCommand : public qbtest::PluginCommands {
protected:
    // A file of pages with these contents.
    std::string make(const std::vector<std::string>& pages, const char* name = "doc.pdf") {
        std::string file = dir.file(name);
        qbtest::MakeContentPdf(file, ContentPdf{pages});
        return file;
    }
    qbtest::HandlerReply masks(const std::string& file, int first, int last, int skip,
                               const std::vector<std::vector<int>>& list) {
        std::vector<std::string> args{file, std::to_string(first), std::to_string(last),
                                      std::to_string(skip), std::to_string(list.size())};
        for (const auto& mask : list)
            for (int value : mask)
                args.push_back(std::to_string(value));
        return RunCommand(kDrawMasks, args);
    }
};

TEST_F(MaskCommand, DrawsAWhiteRectangleTaggedByItsCodeOnEveryPageOfTheRange) {
    std::string file = make({"0 0 1 rg 0 0 612 792 re f", "BT ET", "0 0 m 5 5 l S"});
    auto reply = masks(file, 0, 1, 0, {{5, 100, 200, 300, 150}});
    ASSERT_EQ(reply.result, 1) << reply.text();
    EXPECT_EQ(reply.text(), "");
    EXPECT_EQ(qbtest::QpdfCheck(file), 0);
    EXPECT_EQ(qbtest::PageContentOf(file, 0), "q\n0 0 1 rg\n0 0 612 792 re f\nQ\n" + kCbMask);
    EXPECT_EQ(qbtest::PageContentOf(file, 1), "BT ET\n" + kCbMask);
    EXPECT_EQ(qbtest::PageContentOf(file, 2), "0 0 m 5 5 l S"); // outside the range
}

TEST_F(MaskCommand, ASecondRunReplacesTheFirstAndCodesFourAndSevenShareATag) {
    std::string file = make({"0 0 m 5 5 l S", "0 0 m 5 5 l S"});
    ASSERT_EQ(masks(file, 0, -1, 0, {{7, 0, 10, 10, 0}, {5, 100, 200, 300, 150}}).result, 1);
    std::string first = qbtest::PageContentOf(file, 1); // last -1 reaches the last page
    EXPECT_EQ(Count(first, "/korvqnmasktag1_lb BMC"), 1);
    EXPECT_EQ(Count(first, "/korvqnmasktag1_cb BMC"), 1);
    ASSERT_EQ(masks(file, 0, -1, 0, {{4, 0, 10, 10, 0}, {5, 100, 200, 300, 150}}).result, 1);
    std::string second = qbtest::PageContentOf(file, 1);
    EXPECT_EQ(second, first); // the code 7 mask went, the code 4 one took its place
    // A third run with other masks: every old one goes.
    ASSERT_EQ(masks(file, 0, 0, 0, {{1, 1, 2, 3, 0}}).result, 1);
    std::string third = qbtest::PageContentOf(file, 0);
    EXPECT_EQ(Count(third, "korvqnmasktag1_"), 1) << third;
    EXPECT_EQ(Count(third, "/korvqnmasktag1_lt BMC"), 1) << third;
}

TEST_F(MaskCommand, BlankPagesKeepTheirContentWhenAskedTo) {
    const std::string blank = "/Korv_BP_WHITEPAGE BMC EMC";
    std::string file = make({"0 0 m 5 5 l S", blank, "0 0 m 5 5 l S"});
    ASSERT_EQ(masks(file, 0, -1, 1, {{9, 0, 10, 10, 0}}).result, 1);
    EXPECT_EQ(qbtest::PageContentOf(file, 1), blank);
    EXPECT_EQ(Count(qbtest::PageContentOf(file, 2), "/korvqnmasktag1_tb BMC"), 1);
    ASSERT_EQ(masks(file, 1, 1, 2, {{9, 0, 10, 10, 0}}).result, 1); // any value but 1
    EXPECT_EQ(Count(qbtest::PageContentOf(file, 1), "/korvqnmasktag1_tb BMC"), 1);
    // A range of blank pages only: nothing masked, a failure without text.
    std::string blanks = make({blank}, "blanks.pdf");
    auto reply = masks(blanks, 0, 0, 1, {{9, 0, 10, 10, 0}});
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(reply.text(), "");
}

TEST_F(MaskCommand, RefusalsLeaveTheFileUnchanged) {
    struct Case {
        const char* name;
        int first, last;
        std::vector<std::vector<int>> list;
        bool text; // an error text is expected
    } cases[] = {
        {"empty list", 0, -1, {}, false},
        {"first after last", 1, 0, {{5, 0, 10, 10, 0}}, false},
        {"code 0", 0, 0, {{0, 0, 10, 10, 0}}, true},
        {"code 10", 0, 0, {{5, 0, 10, 10, 0}, {10, 0, 10, 10, 0}}, true},
        {"code -5", 0, 0, {{-5, 0, 10, 10, 0}}, true},
        {"first below 0", -1, 0, {{5, 0, 10, 10, 0}}, true},
        {"last past the end", 0, 7, {{5, 0, 10, 10, 0}}, true},
    };
    std::string file = make({"0 0 m 5 5 l S", "BT ET"});
    std::string before = qbkit::ReadFile(file);
    for (const Case& c : cases) {
        auto reply = masks(file, c.first, c.last, 0, c.list);
        EXPECT_EQ(reply.result, 0) << c.name;
        EXPECT_EQ(!reply.text().empty(), c.text) << c.name << ": " << reply.text();
        EXPECT_LE(reply.text().size(), 254u) << c.name;
        EXPECT_TRUE(qbkit::ReadFile(file) == before) << c.name;
    }
    // A count larger than the block holds is refused, not read past the block.
    auto reply = RunCommand(kDrawMasks, {file, "0", "0", "0", "3", "5", "0", "10", "10", "0"});
    EXPECT_EQ(reply.result, 0);
    EXPECT_FALSE(reply.text().empty());
    EXPECT_TRUE(qbkit::ReadFile(file) == before);
    // A file that cannot be opened: the host's text.
    reply = masks(dir.file("missing.pdf"), 0, 0, 0, {{5, 0, 10, 10, 0}});
    EXPECT_EQ(reply.result, 0);
    EXPECT_FALSE(reply.text().empty());
}

// Masks drawn after content that leaves a q open and the matrix scaled land on their
// rectangle; a hundred rounds of masking and removing keep the stream at its first sizes.
TEST_F(MaskCommand, UnbalancedContentAndManyRounds) {
    std::string file = make({"q 2 0 0 2 0 0 cm 0 0 1 rg 0 0 100 100 re f"});
    size_t masked = 0, removed = 0;
    for (int round = 0; round < 100; ++round) {
        ASSERT_EQ(masks(file, 0, 0, 0, {{5, 100, 200, 300, 150}}).result, 1) << round;
        size_t size = qbtest::PageContentOf(file, 0).size();
        if (round == 0) {
            std::string ppm = qbtest::RenderPage(file, 0, 72);
            qbtest::Rgb inside = qbtest::PixelAt(ppm, 150, 792 - 175);
            qbtest::Rgb below = qbtest::PixelAt(ppm, 150, 792 - 120);
            EXPECT_TRUE(inside.r > 240 && inside.g > 240 && inside.b > 240);
            EXPECT_TRUE(below.r < 20 && below.b > 200);
        }
        masked = masked ? masked : size;
        EXPECT_EQ(size, masked) << round;
        ASSERT_EQ(RunCommand(kRemoveTagged, {file, "korvqnmasktag1_cb"}).result, 1) << round;
        size = qbtest::PageContentOf(file, 0).size();
        removed = removed ? removed : size;
        EXPECT_EQ(size, removed) << round;
    }
    EXPECT_EQ(qbtest::QpdfCheck(file), 0);
}

} // namespace
