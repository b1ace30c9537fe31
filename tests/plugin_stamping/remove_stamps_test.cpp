// Commands 2069 and 2072 in this process.
#include "command_fixture.h"
#include "edit_fixtures.h"

namespace {

using qbtest::ContentPdf;
using qbtest::RunCommand;

class RemoveStamps : public qbtest::PluginCommands {};

TEST_F(RemoveStamps, PageNumbersGoButANestedOneStays) {
    std::string file = dir.file("n.pdf");
    qbtest::MakeContentPdf(
        file, ContentPdf{{"/Korv_pagenum BMC BT (1) Tj ET EMC 0 0 m 5 5 l S "
                          "/Korv_pagenum BMC EMC /Outer BMC /Korv_pagenum BMC EMC EMC\f"
                          "/Korv_pagenum BMC BT (1) Tj ET EMC /MyStamp BMC EMC",
                          "/Korv_pagenum BMC EMC"}});
    auto reply = RunCommand(2069, {file});
    ASSERT_EQ(reply.result, 1) << reply.text();
    EXPECT_EQ(qbtest::PageContentOf(file, 0),
              "0 0 m 5 5 l S\n/Outer BMC\n/Korv_pagenum BMC\nEMC\nEMC\n/MyStamp BMC\nEMC\n");
    EXPECT_EQ(qbtest::PageContentOf(file, 1), "");
    EXPECT_EQ(qbtest::QpdfCheck(file), 0);
}

TEST_F(RemoveStamps, ATagRemovesOnlyItsOwnStamps) {
    std::string file = dir.file("t.pdf");
    qbtest::MakeContentPdf(file, ContentPdf{{"/MyStamp BMC q 0 0 5 5 re f Q EMC /Korv_pagenum BMC "
                                             "EMC /mystamp BMC EMC /MyStamp BMC EMC"}});
    ASSERT_EQ(RunCommand(2072, {file, "MyStamp"}).result, 1);
    EXPECT_EQ(qbtest::PageContentOf(file, 0), "/Korv_pagenum BMC\nEMC\n/mystamp BMC\nEMC\n");
}

TEST_F(RemoveStamps, AFileThatDoesNotOpenFailsWithTheHostsText) {
    for (int command : {2069, 2072}) {
        auto reply = RunCommand(command, {dir.file("none.pdf"), "MyStamp"});
        EXPECT_EQ(reply.result, 0);
        EXPECT_FALSE(reply.text().empty()) << command;
    }
}

} // namespace
