/*
 * Opens PDFs through the host's model table and checks what an open reports: security data, the
 * permissions granted with no password, the page count, and the error code of each failure. The
 * encrypted variants come from a three-page plain file that qpdf re-encrypts, and each test has
 * its own TempDir. openAndInspect runs the open and its three queries under CodeOf, then closes
 * the document if one was opened, and returns the code with whatever the queries gathered.
 */
#include "fixtures.h"

#include <gtest/gtest.h>

using namespace qbapi;
using namespace qbtest;

namespace {

// The results of one open. The fields keep their defaults when the lambda in openAndInspect ends
// before reaching them.
struct Opened {
    ErrorCode code = 0;
    const StdSecurityData* security = nullptr;
    ASInt32 permissions = 0;
    ASInt32 pages = 0;
};

// The four steps run in order inside one CodeOf lambda, so code is whatever CodeOf reports for
// that lambda. doc stays null if Open never returns, and then the close at the end is skipped.
Opened openAndInspect(const std::string& path) {
    const Host& h = HostTables();
    Opened result;
    PDDoc doc = nullptr;
    result.code = CodeOf([&] {
        doc = Open(path);
        result.security = h.model.docGetSecurityData(doc);
        // The empty password asks only for what the file grants without one: kPermAll for the
        // unencrypted file, and a set without kPermEdit for the --modify cases.
        result.permissions = h.model.docAuthorize(doc, kPermSecure, "");
        result.pages = h.model.docGetNumPages(doc);
    });
    // The security data is copied before docClose, so the returned pointer still refers to valid
    // data. The copy is a single static, so the next call overwrites what an earlier result points
    // at.
    if (result.security != nullptr) {
        static StdSecurityData copy;
        copy = *result.security;
        result.security = &copy;
    }
    if (doc)
        h.model.docClose(doc);
    return result;
}

// SetUp gives every test a fresh three-page plain.pdf in its own TempDir, and encrypt derives the
// other files from it.
class HostOpen : public ::testing::Test {
protected:
    void SetUp() override {
        plain = dir.file("plain.pdf");
        MakePdf(plain, Pages(3));
    }
    // Builds the qpdf command "--allow-weak-crypto --encrypt <how...> -- plain out". Here how is
    // the user password, the owner password, the key length and any restrictions, and "--" closes
    // the encryption options. The flag lets qpdf write the 40- and 128-bit RC4 cases. The check
    // uses EXPECT rather than ASSERT, so a failed run still returns the path, and the open that
    // follows then fails too.
    std::string encrypt(const std::string& name, std::vector<std::string> how) {
        std::string out = dir.file(name);
        std::vector<std::string> args = {"--allow-weak-crypto", "--encrypt"};
        args.insert(args.end(), how.begin(), how.end());
        args.insert(args.end(), {"--", plain, out});
        EXPECT_EQ(RunQpdf(args), 0) << name;
        return out;
    }
    TempDir dir;
    std::string plain;
};

} // namespace

TEST_F(HostOpen, UnencryptedHasNoSecurityAndAllPermissions) {
    Opened r = openAndInspect(plain);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.security, nullptr);
    EXPECT_EQ(r.permissions, kPermAll);
    EXPECT_EQ(r.pages, 3);
}

// An empty user password gives a file that opens with no password. A user password makes the open
// fail with kNeedPassword. mayEdit is true only for the one case that has no --modify restriction.
TEST_F(HostOpen, EncryptionVariants) {
    const struct {
        const char* name;
        std::vector<std::string> how;
        ErrorCode code;
        bool user, owner, aes, mayEdit;
    } cases[] = {
        {"owner-rc4.pdf", {"", "owner", "128", "--modify=none"}, 0, false, true, false, false},
        {"owner-rc4-edit.pdf", {"", "owner", "128"}, 0, false, true, false, true},
        {"owner-40.pdf", {"", "owner", "40", "--modify=n"}, 0, false, true, false, false},
        {"owner-aes256.pdf", {"", "owner", "256", "--modify=none"}, 0, false, true, true, false},
        {"user-rc4.pdf", {"user", "owner", "128"}, err::kNeedPassword, true, true, false, false},
        {"user-aes256.pdf", {"user", "owner", "256"}, err::kNeedPassword, true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Opened r = openAndInspect(encrypt(c.name, c.how));
        ASSERT_EQ(r.code, c.code);
        if (c.code != 0) {
            // Password failures also have their error number checked, and nothing else about the
            // file is inspected.
            EXPECT_EQ(errorNumber(r.code), 39);
            continue;
        }
        ASSERT_NE(r.security, nullptr);
        EXPECT_EQ(r.security->hasUserPassword, c.user);
        EXPECT_EQ(r.security->hasOwnerPassword, c.owner);
        EXPECT_EQ(r.security->usesAes, c.aes);
        EXPECT_EQ((r.permissions & kPermEdit) != 0, c.mayEdit);
        // Every case that opens has an empty user password, so the open bit is granted.
        EXPECT_TRUE(r.permissions & kPermOpen);
        EXPECT_EQ(r.pages, 3);
    }
}

// The owner password unlocks every permission that --modify=none withheld. A wrong password gets
// 0, meaning nothing is granted.
TEST_F(HostOpen, AuthorizeWithTheOwnerPasswordGrantsAll) {
    std::string path = encrypt("owner.pdf", {"", "owner", "256", "--modify=none"});
    const Host& h = HostTables();
    PDDoc doc = Open(path);
    EXPECT_EQ(h.model.docAuthorize(doc, kPermAll, "owner"), kPermAll);
    EXPECT_EQ(h.model.docAuthorize(doc, kPermAll, "wrong"), 0);
    h.model.docClose(doc);
}

// A missing file and a missing folder share kFileNotFound. A directory exists but cannot be opened
// as a file, so it gives kFileOpenFailed. Plain text, a 20-byte cut of a real file and an empty
// file all give kNotPdf.
TEST_F(HostOpen, BrokenAndMissingFilesFailWithTheirCodes) {
    std::string bytes = ReadFile(plain);
    WriteFile(dir.file("text.pdf"), "This is plain text, not a PDF document.\n");
    WriteFile(dir.file("truncated.pdf"), bytes.substr(0, 20));
    WriteFile(dir.file("empty.pdf"), "");
    const struct {
        std::string path;
        ErrorCode code;
    } cases[] = {
        {dir.file("absent.pdf"), err::kFileNotFound},
        {dir.file("no/such/folder.pdf"), err::kFileNotFound},
        {dir.path(), err::kFileOpenFailed},
        {dir.file("text.pdf"), err::kNotPdf},
        {dir.file("truncated.pdf"), err::kNotPdf},
        {dir.file("empty.pdf"), err::kNotPdf},
    };
    for (const auto& c : cases)
        EXPECT_EQ(openAndInspect(c.path).code, c.code) << c.path;
}

TEST_F(HostOpen, DamagedCrossReferenceIsRepaired) {
    std::string bytes = ReadFile(plain);
    // Shift every object by inserting a comment after the header: all xref offsets go stale.
    std::string damaged = bytes;
    // The text goes right after the first line, the header, so every object after it moves.
    damaged.insert(damaged.find('\n') + 1, "% padding that invalidates every offset\n");
    std::size_t startxref = damaged.rfind("startxref");
    ASSERT_NE(startxref, std::string::npos);
    // Replaces everything from the last startxref to the end, so the trailer also points at an
    // offset far past the end of the file.
    damaged.replace(startxref, std::string::npos, "startxref\n999999\n%%EOF\n");
    WriteFile(dir.file("damaged.pdf"), damaged);
    Opened r = openAndInspect(dir.file("damaged.pdf"));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.pages, 3);

    const Host& h = HostTables();
    // The path object is released at the end whichever way the open ends.
    ASPathName name = h.support.pathFromPlatformPath(nullptr, dir.file("damaged.pdf").c_str());
    ErrorCode withoutRepair =
        CodeOf([&] { h.model.docClose(h.model.docOpen(name, nullptr, nullptr, false)); });
    h.support.pathRelease(nullptr, name);
    // The same file fails without repair, so the success above comes from the repair that Open
    // does.
    EXPECT_EQ(withoutRepair, err::kNotPdf);
}
