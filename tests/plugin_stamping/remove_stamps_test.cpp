// Commands 2069 and 2072 in this process.
#include "command_fixture.h"
#include "edit_fixtures.h"
#include "scratch_files.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using qbtest::ContentPdf;
using qbtest::RunCommand;

class RemoveStamps : public qbtest::PluginCommands {};

// Command 2069 gets no tag and removes top-level Korv_pagenum sequences in both streams of page 0;
// page 1 holds only such a sequence.
TEST_F(RemoveStamps, PageNumbersGoButANestedOneStays) {
    std::string file = dir.file("n.pdf");
    qbtest::MakeContentPdf(
        file, ContentPdf{{"/Korv_pagenum BMC BT (1) Tj ET EMC 0 0 m 5 5 l S "
                          "/Korv_pagenum BMC EMC /Outer BMC /Korv_pagenum BMC EMC EMC\f"
                          "/Korv_pagenum BMC BT (1) Tj ET EMC /MyStamp BMC EMC",
                          "/Korv_pagenum BMC EMC"}});
    auto reply = RunCommand(2069, {file});
    ASSERT_EQ(reply.result, 1) << reply.text();
    // The nested Korv_pagenum under /Outer and the MyStamp sequence remain, and the two streams
    // come back as one.
    EXPECT_EQ(qbtest::PageContentOf(file, 0),
              "0 0 m 5 5 l S\n/Outer BMC\n/Korv_pagenum BMC\nEMC\nEMC\n/MyStamp BMC\nEMC\n");
    EXPECT_EQ(qbtest::PageContentOf(file, 1), "");
    EXPECT_EQ(qbtest::QpdfCheck(file), 0);
}

TEST_F(RemoveStamps, ATagRemovesOnlyItsOwnStamps) {
    std::string file = dir.file("t.pdf");
    qbtest::MakeContentPdf(file, ContentPdf{{"/MyStamp BMC q 0 0 5 5 re f Q EMC /Korv_pagenum BMC "
                                             "EMC /mystamp BMC EMC /MyStamp BMC EMC"}});
    // Command 2072 with "MyStamp" removes only top-level sequences of exactly that case; /mystamp
    // and Korv_pagenum stay.
    ASSERT_EQ(RunCommand(2072, {file, "MyStamp"}).result, 1);
    EXPECT_EQ(qbtest::PageContentOf(file, 0), "/Korv_pagenum BMC\nEMC\n/mystamp BMC\nEMC\n");
}

// Each case gives its command nothing to remove, so the command must succeed without rewriting the
// file.
TEST_F(RemoveStamps, NothingToRemoveLeavesTheFileBytesAndTimeAsTheyWere) {
    struct Case {
        int command;
        std::vector<std::string> content; // one per page
    };
    const Case cases[] = {
        {2069, {"0 0 m 5 5 l S /MyStamp BMC EMC", ""}},
        {2069, {"/Outer BMC /Korv_pagenum BMC EMC EMC"}}, // nested: not removed
        {2072, {"/mystamp BMC EMC /Korv_pagenum BMC EMC"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content[0]);
        // Every case reuses the same path; MakeContentPdf writes it afresh each time.
        std::string file = dir.file("same.pdf");
        qbtest::MakeContentPdf(file, ContentPdf{c.content});
        // An old time, so that any rewrite shows even within the same second.
        struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        // Flags 0 set both the access and modification times on the file itself.
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        std::string before = qbtestsupport::ReadFile(file);
        ASSERT_EQ(RunCommand(c.command, {file, "MyStamp"}).result, 1);
        EXPECT_EQ(qbtestsupport::ReadFile(file), before);
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        // An unchanged mtime shows the file was not rewritten, even with identical bytes.
        EXPECT_EQ(st.st_mtime, 1000000000);
    }
}

// A missing file makes both commands fail with a non-empty message.
TEST_F(RemoveStamps, AFileThatDoesNotOpenFailsWithTheHostsText) {
    for (int command : {2069, 2072}) {
        auto reply = RunCommand(command, {dir.file("none.pdf"), "MyStamp"});
        EXPECT_EQ(reply.result, 0);
        EXPECT_FALSE(reply.text().empty()) << command;
    }
}

} // namespace
