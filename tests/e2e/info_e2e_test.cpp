// Document information commands on real files, through qbhost and qbcall.
#include "host_session.h"

#include <gtest/gtest.h>

using qbe2e::HostSession;
using qbkit::Count;
using qbkit::MakePdf;

namespace {

// True when `part` occurs anywhere in `text`; the tests match fragments of the reply text instead
// of parsing it, so field order and spacing in the JSON are part of what they check.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class E2eInfo : public ::testing::Test {
protected:
    void SetUp() override {
        // Stops the fixture before any file is made when the session reports a problem, since
        // every later call goes through this session.
        ASSERT_EQ(host.problem(), "");
        MakePdf(plain, 3, {{"Title", "Report"}});
        // clear.pdf is only the source of the two encrypted copies; no test calls on it directly.
        MakePdf(host.file("clear.pdf"), 2);
        // The owner-only copy opens with an empty user password but forbids modification, which
        // the set-entry test relies on when it expects a refusal.
        ASSERT_TRUE(
            qbkit::EncryptPdf(host.file("clear.pdf"), ownerOnly, "", "owner", {"--modify=none"}));
        // The locked copy needs the user password "user", so the tests expect every read of it to
        // fail.
        ASSERT_TRUE(qbkit::EncryptPdf(host.file("clear.pdf"), locked, "user", "owner"));
    }
    // qbcall --json COMMAND ARGS...; the JSON line.
    std::string Json(const std::vector<std::string>& args, int expectedStatus = 0) {
        std::vector<std::string> all = {"--json"};
        all.insert(all.end(), args.begin(), args.end());
        qbkit::ProcessResult r = host.Call(all);
        // A wrong exit status is recorded but the output is still returned, so the caller's own
        // checks also run and print what came back.
        EXPECT_EQ(r.status, expectedStatus) << r.err << r.out;
        return r.out;
    }
    // host is declared before the path members, so it is constructed first and their initializers
    // can call host.file on it; moving it below them would use it before construction.
    HostSession host;
    std::string plain = host.file("plain.pdf");
    std::string ownerOnly = host.file("owner-only.pdf");
    std::string locked = host.file("locked.pdf");
};

} // namespace

TEST_F(E2eInfo, PageCountAndSecurity) {
    EXPECT_TRUE(Has(Json({"1003", plain}), "\"reply\":{\"pages\":3}"));
    // A file that does not exist still answers RET_OK, with a page count of 0, rather than failing
    // the call.
    std::string missing = Json({"1003", host.file("missing.pdf")});
    EXPECT_TRUE(Has(missing, "\"result\":\"RET_OK\",\"length\":")) << missing;
    EXPECT_TRUE(Has(missing, "\"pages\":0")) << missing;

    // An unencrypted file reports permissions -1 and no password flags; the locked one reports
    // permissions 0 and flag 1.
    EXPECT_TRUE(Has(Json({"1004", plain}), "{\"permissions\":-1,\"passwordFlags\":0}"));
    EXPECT_TRUE(Has(Json({"1004", locked}), "{\"permissions\":0,\"passwordFlags\":1}"));
    // The owner-only file reports flag 2 and a permissions value that is neither the -1 of the
    // plain file nor 0.
    std::string owner = Json({"1004", ownerOnly});
    EXPECT_TRUE(Has(owner, "\"passwordFlags\":2}")) << owner;
    EXPECT_FALSE(Has(owner, "\"permissions\":0,")) << owner;
    EXPECT_FALSE(Has(owner, "\"permissions\":-1,")) << owner;
}

TEST_F(E2eInfo, ReadAndSetOneEntry) {
    EXPECT_TRUE(Has(Json({"1002", plain, "Title"}), "\"reply\":{\"text\":\"Report\"}"));
    // An entry the document lacks comes back as empty text, not as a failure.
    EXPECT_TRUE(Has(Json({"1002", plain, "Keywords"}), "\"reply\":{\"text\":\"\"}"));
    // Reading from the locked file exits with 1 and RET_NG, and the error field carries text
    // instead of null.
    std::string failed = Json({"1002", locked, "Title"}, 1);
    EXPECT_TRUE(Has(failed, "\"result\":\"RET_NG\"")) << failed;
    EXPECT_FALSE(Has(failed, "\"error\":null")) << "the host's text";

    // A 600-character title checks that the plain text reply cuts it to a length between 500 and
    // 512.
    MakePdf(host.file("long.pdf"), 1, {{"Title", std::string(600, 'T')}});
    qbkit::ProcessResult text = host.Call({"1002", host.file("long.pdf"), "Title"});
    ASSERT_EQ(text.status, 0);
    std::size_t at = text.out.find("text: ");
    ASSERT_NE(at, std::string::npos);
    std::size_t end = text.out.find('\n', at);
    // 6 is the length of "text: "; the title runs from just after it up to the newline.
    std::size_t length = end - at - 6;
    EXPECT_LE(length, 512u);
    EXPECT_GE(length, 500u);

    std::string before = qbkit::ReadFile(plain);
    // Setting the title must rewrite plain.pdf into a file that qpdf accepts and pdfinfo reads
    // back with the new title.
    EXPECT_TRUE(Has(Json({"1001", plain, "Title", "New title"}), "\"result\":\"RET_OK\""));
    std::string after = qbkit::ReadFile(plain);
    EXPECT_NE(after, before);
    EXPECT_EQ(Count(after, "%%EOF"), 1u) << "saved in full, not appended to";
    EXPECT_EQ(qbkit::RunProcess({"qpdf", "--check", plain}).status, 0);
    EXPECT_TRUE(Has(qbkit::RunProcess({"pdfinfo", plain}).out, "New title"));

    std::string protectedBytes = qbkit::ReadFile(ownerOnly);
    // The owner-only file forbids changes, so setting an entry fails with RET_NG and the file's
    // bytes stay identical.
    std::string refused = Json({"1001", ownerOnly, "Title", "x"}, 1);
    EXPECT_TRUE(Has(refused, "\"result\":\"RET_NG\"")) << refused;
    EXPECT_EQ(qbkit::ReadFile(ownerOnly), protectedBytes);
}

TEST_F(E2eInfo, AllEntriesAtOnce) {
    MakePdf(host.file("title.pdf"), 5, {{"Title", "Sixsix"}});
    std::string path = host.file("title.pdf");
    // The one argument is the path followed by a NUL terminator, as the raw request carries its
    // fields.
    std::string args = path + std::string(1, '\0');
    // The size counts its own digits.
    std::size_t size = 0;
    for (std::size_t digits = 1; size == 0 || std::to_string(size).size() != digits; ++digits)
        size = 20 + digits + 5 + 1 + args.size();
    std::string header = "ACROBAT-PLUGIN-CALL:" + std::to_string(size) + ":2080";
    qbe2e::RawCall call = host.Raw(header + std::string(1, '\0') + args, 8192, '\x5A');
    ASSERT_EQ(call.result, 1);
    std::string reply = call.area.substr(38, 30);
    // The reply compares as ten zero bytes, the title, then six zero bytes; the next four bytes
    // hold 5 as a little-endian integer, the five pages made above.
    EXPECT_EQ(reply.substr(0, 22), std::string(10, '\0') + "Sixsix" + std::string(6, '\0'));
    EXPECT_EQ(reply.substr(22, 4), std::string("\x05\0\0\0", 4));

    MakePdf(host.file("dates.pdf"), 1,
            {{"CreationDate", "D:20240131235959+09'00'"},
             {"ModDate", "D:20240201"},
             {"Title", qbkit::Utf16BeText("日本語の表題")}});
    // The JSON reply gives both dates exactly as stored and the UTF-16BE title as UTF-8 text, with
    // the page count beside them.
    std::string dates = Json({"2080", host.file("dates.pdf")});
    EXPECT_TRUE(
        Has(dates, "\"CreationDate\":\"D:20240131235959+09'00'\",\"ModDate\":\"D:20240201\""))
        << dates;
    EXPECT_TRUE(Has(dates, "\"Title\":\"日本語の表題\"")) << dates;
    EXPECT_TRUE(Has(dates, "\"pages\":1")) << dates;
}

TEST_F(E2eInfo, AllEntriesFailures) {
    qbkit::WriteFile(host.file("not.pdf"), "plain text, not a PDF\n");
    // A file that is not a PDF and the password-locked file both fail with exit 1, RET_NG and an
    // error text.
    for (const std::string& path : {host.file("not.pdf"), locked}) {
        std::string out = Json({"2080", path}, 1);
        EXPECT_TRUE(Has(out, "\"result\":\"RET_NG\"")) << out;
        EXPECT_FALSE(Has(out, "\"error\":null")) << out;
    }
    // A reply larger than the area the application made is refused, not written past it.
    qbkit::InfoEntries big;
    // Six entries of 300 bytes make at least 1800 bytes of reply, more than a 1200-byte area
    // holds; the same file with the default area succeeds, so only the area's size causes the
    // refusal.
    for (const char* key : {"Author", "Creator", "Producer", "Title", "Subject", "Keywords"})
        big[key] = std::string(300, 'b');
    MakePdf(host.file("big.pdf"), 1, big);
    std::string small = Json({"--area-size", "1200", "2080", host.file("big.pdf")}, 1);
    EXPECT_TRUE(Has(small, "\"error\":\"The call area is too small for the reply.\"")) << small;
    EXPECT_TRUE(Has(Json({"2080", host.file("big.pdf")}), "\"result\":\"RET_OK\""));
}

TEST(E2eJapaneseHost, TitleInCp932) {
    // The session's host runs under a Shift JIS locale, so its plain output carries the title in
    // that code page instead of UTF-8.
    HostSession host({"LC_ALL=ja_JP.SJIS"});
    ASSERT_EQ(host.problem(), "");
    MakePdf(host.file("ja.pdf"), 1, {{"Title", qbkit::Utf16BeText("日本語の表題")}});
    qbkit::ProcessResult r = host.Call({"2080", host.file("ja.pdf")});
    ASSERT_EQ(r.status, 0) << r.err;
    // 日本語の表題 in CP932, as the plug-in wrote it.
    const std::string sjis = "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x95\x5c\x91\xe8";
    EXPECT_TRUE(Has(r.out, "Title: " + sjis + "\n")) << r.out;
    // The About box and menus come in Japanese in this locale.
    EXPECT_TRUE(Has(host.Ctl({"menus"}).out, "KORV:Farcast_About"));
}
