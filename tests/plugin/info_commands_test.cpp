// Commands 1001-1004 on files made for each case.
#include "command_fixture.h"

#include "pdfhost/api/pd_model.h"

#include <algorithm>

using namespace qbtest;
using qbkit::Count;
using qbkit::MakePdf;

namespace {

bool AllZero(const std::vector<char>& block, std::size_t from, std::size_t to) {
    // Checks the half-open range [from, to) of the block.
    return std::all_of(block.begin() + from, block.begin() + to, [](char c) { return c == 0; });
}

class InfoCommands : public PluginCommands {
protected:
    // Makes a plain 3-page file with a Title and an Author, and a 2-page file encrypted twice. One
    // copy opens without a password but forbids modification. The other needs the user password
    // "user".
    void SetUp() override {
        PluginCommands::SetUp();
        MakePdf(plain, 3, {{"Title", "Report"}, {"Author", "Ann"}});
        MakePdf(dir.file("clear.pdf"), 2);
        ASSERT_TRUE(
            qbkit::EncryptPdf(dir.file("clear.pdf"), ownerOnly, "", "owner", {"--modify=none"}));
        ASSERT_TRUE(qbkit::EncryptPdf(dir.file("clear.pdf"), userPassword, "user", "owner"));
    }
    // These member initialisers run after the base class has built dir, so the paths can be taken
    // from it.
    std::string plain = dir.file("plain.pdf");
    std::string ownerOnly = dir.file("owner-only.pdf");
    std::string userPassword = dir.file("user.pdf");
    std::string missing = dir.file("missing.pdf");
};

} // namespace

TEST_F(InfoCommands, PageCount) {
    // Command 1003 writes only the page count, as an int32 at offset 0.
    HandlerReply three = RunCommand(1003, {plain});
    EXPECT_EQ(three.result, 1);
    EXPECT_EQ(three.int32At(0), 3);
    EXPECT_TRUE(ClearedFrom(three, 4)) << "only the count is written";
    // A missing file, a file needing a user password and a directory still give result 1, with a
    // count of 0.
    for (const std::string& path : {missing, userPassword, dir.path()}) {
        HandlerReply none = RunCommand(1003, {path});
        EXPECT_EQ(none.result, 1) << path;
        EXPECT_EQ(none.int32At(0), 0) << path;
    }
    // The owner-only file opens without a password, so its two pages are counted.
    EXPECT_EQ(RunCommand(1003, {ownerOnly}).int32At(0), 2);
}

// Command 1004 writes the permissions at offset 0 and the flags at offset 4. An open plain file
// reports -1 (all bits set) and flags 0. A missing file reports 0/0, and a file needing a user
// password reports flag 0x1.
TEST_F(InfoCommands, SecurityState) {
    const struct {
        std::string path;
        int32_t permissions;
        int32_t flags;
    } rows[] = {
        {plain, -1, 0},
        {missing, 0, 0},
        {userPassword, 0, 0x1},
    };
    for (const auto& row : rows) {
        HandlerReply reply = RunCommand(1004, {row.path});
        EXPECT_EQ(reply.result, 1) << row.path;
        EXPECT_EQ(reply.int32At(0), row.permissions) << row.path;
        EXPECT_EQ(reply.int32At(4), row.flags) << row.path;
        EXPECT_TRUE(ClearedFrom(reply, 8)) << row.path;
    }
    // The owner-only file reports flag 0x2, with a permission mask that is partial and has the
    // edit bit cleared because of --modify=none.
    HandlerReply owner = RunCommand(1004, {ownerOnly});
    EXPECT_EQ(owner.int32At(4), 0x2);
    int32_t permissions = owner.int32At(0);
    EXPECT_NE(permissions, 0);
    EXPECT_NE(permissions, -1);
    EXPECT_EQ(permissions & qbapi::kPermEdit, 0);
}

TEST_F(InfoCommands, GetInfo) {
    HandlerReply title = RunCommand(1002, {plain, "Title"});
    EXPECT_EQ(title.result, 1);
    EXPECT_EQ(title.text(), "Report");
    // Only "Report" (6 bytes) is written; the rest of the 513 cleared bytes stay zero and byte 513
    // is untouched.
    EXPECT_TRUE(AllZero(title.block, 6, 513));
    EXPECT_EQ(title.block[513], kUntouched);

    // An absent key is not an error: the result is 1 and the text is empty.
    HandlerReply absent = RunCommand(1002, {plain, "Subject"});
    EXPECT_EQ(absent.result, 1);
    EXPECT_EQ(absent.text(), "");

    // When the file cannot be opened, the result is 0 and the host's message, shorter than 512
    // bytes, takes the place of the value.
    for (const std::string& path : {missing, userPassword}) {
        HandlerReply failed = RunCommand(1002, {path, "Title"});
        EXPECT_EQ(failed.result, 0) << path;
        EXPECT_FALSE(failed.text().empty()) << "the host's error text";
        EXPECT_LT(failed.text().size(), 512u);
    }

    std::string longTitle(600, 'L');
    MakePdf(dir.file("long.pdf"), 1,
            {{"Title", longTitle}, {"Subject", qbkit::Utf16BeText("日本語の題")}});
    // A 600-byte Title comes back cut to between 500 and 512 bytes, as an exact prefix of the
    // original.
    HandlerReply cut = RunCommand(1002, {dir.file("long.pdf"), "Title"});
    EXPECT_EQ(cut.result, 1);
    EXPECT_LE(cut.text().size(), 512u);
    EXPECT_GE(cut.text().size(), 500u);
    EXPECT_EQ(cut.text(), longTitle.substr(0, cut.text().size()));
    // A UTF-16BE Subject comes back as UTF-8, because the fixture sets the host code page to
    // UTF-8.
    EXPECT_EQ(RunCommand(1002, {dir.file("long.pdf"), "Subject"}).text(), "日本語の題");
}

TEST_F(InfoCommands, SetInfoSavesInFull) {
    std::string before = qbkit::ReadFile(plain);
    ASSERT_EQ(Count(before, "%%EOF"), 1u);
    // Command 1001 stores the value under the key and returns 1, leaving the reply all zero. The
    // entries it did not touch, such as Author, keep their values.
    HandlerReply set = RunCommand(1001, {plain, "Title", "Quarterly 日本"});
    EXPECT_EQ(set.result, 1);
    EXPECT_TRUE(AllZero(set.block, 0, 513));
    EXPECT_EQ(RunCommand(1002, {plain, "Title"}).text(), "Quarterly 日本");
    EXPECT_EQ(RunCommand(1002, {plain, "Author"}).text(), "Ann");
    // A full save writes the file anew instead of appending an update.
    EXPECT_EQ(Count(qbkit::ReadFile(plain), "%%EOF"), 1u);

    // An empty value is accepted and reads back as an empty text with result 1.
    EXPECT_EQ(RunCommand(1001, {plain, "Subject", ""}).result, 1);
    EXPECT_EQ(RunCommand(1002, {plain, "Subject"}).result, 1);
    EXPECT_EQ(RunCommand(1002, {plain, "Subject"}).text(), "");
}

TEST_F(InfoCommands, SetInfoRefusesWhatItMayNotChange) {
    // Files that forbid modification or need a user password are refused with result 0. No message
    // is written and the file's bytes stay the same.
    for (const std::string& path : {ownerOnly, userPassword}) {
        std::string before = qbkit::ReadFile(path);
        HandlerReply refused = RunCommand(1001, {path, "Title", "changed"});
        EXPECT_EQ(refused.result, 0) << path;
        EXPECT_TRUE(AllZero(refused.block, 0, 513)) << "no text is written";
        EXPECT_EQ(qbkit::ReadFile(path), before) << path;
    }
    EXPECT_EQ(RunCommand(1001, {missing, "Title", "x"}).result, 0);
    // A missing file or an empty key is refused as well.
    EXPECT_EQ(RunCommand(1001, {plain, "", "x"}).result, 0) << "no key";
}
