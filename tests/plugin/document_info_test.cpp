// Command 2080: the eight information entries and the page count.
#include "command_fixture.h"

#include "platform/code_page.h"

using namespace qbtest;
using qbkit::MakePdf;

namespace {

// The reply as the application reads it: eight texts, each followed by two zero bytes.
struct InfoReply {
    std::vector<std::string> values;
    // Starts at -1 so that a count that was never decoded cannot pass for zero.
    int32_t pages = -1;
    std::size_t pagesOffset = 0;
};

// Reads eight texts, each ending in its NUL plus one more zero byte, and moves on by length + 2
// after each. The page count is the little-endian int32 that follows. With only a six-letter Title
// (entry 5) the offsets add up to 5×2 + 8 + 2×2 = 22.
InfoReply Decode(const HandlerReply& reply) {
    InfoReply info;
    std::size_t offset = 0;
    for (int i = 0; i < 8; ++i) {
        std::string value(reply.block.data() + offset);
        EXPECT_EQ(reply.block.at(offset + value.size() + 1), 0);
        info.values.push_back(value);
        offset += value.size() + 2;
    }
    info.pagesOffset = offset;
    info.pages = reply.int32At(offset);
    return info;
}

} // namespace

class PluginDocumentInfo : public PluginCommands {};

TEST_F(PluginDocumentInfo, OnlyATitle) {
    MakePdf(dir.file("a.pdf"), 4, {{"Title", "Sixsix"}});
    HandlerReply reply = RunCommand(2080, {dir.file("a.pdf")});
    ASSERT_EQ(reply.result, 1);
    InfoReply info = Decode(reply);
    // The entries come in the order Author, CreationDate, ModDate, Creator, Producer, Title,
    // Subject, Keywords, so the Title is index 5.
    EXPECT_EQ(info.values, (std::vector<std::string>{"", "", "", "", "", "Sixsix", "", ""}));
    EXPECT_EQ(info.pagesOffset, 22u);
    EXPECT_EQ(info.pages, 4);
}

// Date strings come back exactly as stored. A UTF-16BE Title is returned in the host code page:
// UTF-8 at first, then CP932, where the three kanji take 6 bytes.
TEST_F(PluginDocumentInfo, EveryEntryInOrderDatesUnchanged) {
    MakePdf(dir.file("b.pdf"), 1,
            {{"Author", "Ann"},
             {"CreationDate", "D:20240131235959+09'00'"},
             {"ModDate", "D:2024"},
             {"Creator", "Writer"},
             {"Producer", "Press"},
             {"Title", qbkit::Utf16BeText("報告書")},
             {"Subject", "Sub"},
             {"Keywords", "a, b"}});
    HandlerReply reply = RunCommand(2080, {dir.file("b.pdf")});
    ASSERT_EQ(reply.result, 1);
    InfoReply info = Decode(reply);
    EXPECT_EQ(info.values, (std::vector<std::string>{"Ann", "D:20240131235959+09'00'", "D:2024",
                                                     "Writer", "Press", "報告書", "Sub", "a, b"}));
    EXPECT_EQ(info.pages, 1);

    ASSERT_TRUE(qb::SetHostCodePage("CP932"));
    InfoReply sjis = Decode(RunCommand(2080, {dir.file("b.pdf")}));
    EXPECT_EQ(sjis.values[5], *qb::Utf8ToHost("報告書"));
    EXPECT_EQ(sjis.values[5].size(), 6u);
}

TEST_F(PluginDocumentInfo, LongValuesAreCutAt511Bytes) {
    std::string entry(700, 'v');
    qbkit::InfoEntries all;
    for (const char* key : {"Author", "CreationDate", "ModDate", "Creator", "Producer", "Title",
                            "Subject", "Keywords"})
        all[key] = entry;
    MakePdf(dir.file("c.pdf"), 2, all);
    // Eight slots of 511 text bytes plus two zero bytes, then 4 bytes of count: 8 × 513 + 4 = 4108
    // bytes, the smallest reply that fits all eight cut values.
    HandlerReply reply = RunCommand(2080, {dir.file("c.pdf")}, 8 * 513 + 4);
    ASSERT_EQ(reply.result, 1);
    InfoReply info = Decode(reply);
    for (const std::string& value : info.values)
        EXPECT_EQ(value, entry.substr(0, 511));
    EXPECT_EQ(info.pages, 2);

    // One byte short of the reply: refused with a text, nothing cut.
    HandlerReply small = RunCommand(2080, {dir.file("c.pdf")}, 8 * 513 + 3);
    EXPECT_EQ(small.result, 0);
    EXPECT_EQ(small.text(), "The call area is too small for the reply.");
}

TEST_F(PluginDocumentInfo, FilesThatDoNotOpen) {
    // A file that is not a PDF, one that needs a user password, and one that does not exist all
    // fail. In each case the result is 0 and the reply holds a message.
    qbkit::WriteFile(dir.file("not.pdf"), "this is not a PDF file at all\n");
    MakePdf(dir.file("clear.pdf"), 1, {{"Title", "Secret"}});
    ASSERT_TRUE(qbkit::EncryptPdf(dir.file("clear.pdf"), dir.file("locked.pdf"), "user", "owner"));
    for (const char* name : {"not.pdf", "locked.pdf", "missing.pdf"}) {
        HandlerReply reply = RunCommand(2080, {dir.file(name)});
        EXPECT_EQ(reply.result, 0) << name;
        EXPECT_FALSE(reply.text().empty()) << name;
        EXPECT_EQ(reply.block[600], kUntouched) << "only 513 bytes are cleared";
    }
}
