#include "fixtures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qbapi;
using namespace qbtest;

namespace {

constexpr ASUns16 kCommandFlags = kSaveFull | kSaveLinearized | kSaveBinaryOK | kSaveCollectGarbage;

std::string header(const std::string& path) {
    return ReadFile(path).substr(0, 8);
}

// Runs body in a child process and returns the error code it raised (or -1 on a crash).
template <class F> ErrorCode inChild(F body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ErrorCode code = CodeOf(body);
        ::_exit(code == 0 ? 0 : static_cast<int>(errorNumber(code) & 0x7F) + 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status) == 0 ? 0 : WEXITSTATUS(status) - 1;
}

std::vector<std::string> listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(HostSave, VersionHeaderLinearizationAndValidity) {
    TempDir dir;
    const struct {
        ASUns16 flags;
        int major, minor;
        const char* header;
        bool linearized;
    } cases[] = {
        {kCommandFlags, 1, 3, "%PDF-1.3", true},
        {kCommandFlags, 1, 4, "%PDF-1.4", true},
        {kSaveFull, 1, 3, "%PDF-1.3", false},
        {kSaveFull, 0, 0, "%PDF-1.5", false},
    };
    const Host& h = HostTables();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        std::string in = dir.file("in.pdf"), out = dir.file("out.pdf");
        PdfSpec layout = Pages(4);
        layout.version = "1.5";
        MakePdf(in, layout);
        PDDoc doc = Open(in);
        Save(doc, c.flags, out.c_str(), c.major, c.minor);
        h.model.docClose(doc);
        EXPECT_EQ(header(out), c.header);
        EXPECT_EQ(RunQpdf({"--check", out}), 0);
        EXPECT_EQ(ReadFile(out).substr(0, 1024).find("/Linearized") != std::string::npos,
                  c.linearized);
        if (c.linearized) {
            EXPECT_EQ(RunQpdf({"--check-linearization", out}), 0);
        }
        EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"in.pdf", "out.pdf"}));
    }
}

TEST(HostSave, EncryptionIsKeptEvenForAnOldVersion) {
    TempDir dir;
    std::string plain = dir.file("plain.pdf"), path = dir.file("enc.pdf");
    MakePdf(plain, Pages(2));
    ASSERT_EQ(RunQpdf({"--encrypt", "", "owner", "256", "--modify=none", "--", plain, path}), 0);
    const Host& h = HostTables();
    PDDoc doc = Open(path);
    h.model.docSetInfo(doc, "Title", "kept", 4);
    Save(doc, kCommandFlags, nullptr, 1, 3);
    h.model.docClose(doc);
    // Written with the version its encryption needs instead of unencrypted.
    EXPECT_EQ(RunQpdf({"--is-encrypted", path}), 0);
    EXPECT_EQ(RunQpdf({"--check", path}), 0);
    EXPECT_EQ(RunQpdf({"--check-linearization", path}), 0);
    doc = Open(path);
    const StdSecurityData* security = h.model.docGetSecurityData(doc);
    ASSERT_NE(security, nullptr);
    EXPECT_TRUE(security->hasOwnerPassword);
    EXPECT_FALSE(h.model.docAuthorize(doc, kPermSecure, "") & kPermEdit);
    char title[16] = {};
    EXPECT_EQ(h.model.docGetInfo(doc, "Title", title, 15), 4);
    EXPECT_STREQ(title, "kept");
    h.model.docClose(doc);
}

TEST(HostSave, FailedSaveLeavesTheOriginalIntact) {
    TempDir dir;
    std::string folder = dir.file("ro");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    std::string path = folder + "/doc.pdf";
    MakePdf(path, Pages(2));
    std::string before = ReadFile(path);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    ErrorCode code = inChild([&] {
        if (::geteuid() == 0) {
            // Root ignores folder permissions: take an ordinary user's identity.
            ::chown(path.c_str(), 65534, 65534);
            ::chmod(dir.path().c_str(), 0755);
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(100);
        }
        const Host& h = HostTables();
        PDDoc doc = Open(path);
        h.model.docSetInfo(doc, "Title", "changed", 7);
        Save(doc, kCommandFlags);
    });
    ASSERT_NE(code, 100 - 1) << "could not drop privileges";
    EXPECT_EQ(code, errorNumber(err::kPermissionDenied));
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(listing(folder), std::vector<std::string>{"doc.pdf"});
}

TEST(HostSave, WriteFailureMidwayLeavesTheOriginalAndNoTemporaryFile) {
    TempDir dir;
    std::string path = dir.file("big.pdf");
    MakePdf(path, Pages(200));
    std::string before = ReadFile(path);
    ErrorCode code = inChild([&] {
        const Host& h = HostTables();
        PDDoc doc = Open(path);
        h.model.docSetInfo(doc, "Title", "changed", 7);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096}; // as if the disk filled up after 4 KiB
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Save(doc, kCommandFlags);
    });
    EXPECT_EQ(code, errorNumber(err::kDiskFull));
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"big.pdf"});
}

TEST(HostSave, SaveOverTheOpenFileKeepsTheDocumentUsable) {
    TempDir dir;
    std::string path = dir.file("same.pdf");
    MakePdf(path, Pages(3));
    const Host& h = HostTables();
    PDDoc doc = Open(path);
    h.model.docSetInfo(doc, "Title", "one", 3);
    Save(doc, kCommandFlags);
    h.model.docSetInfo(doc, "Title", "two", 3);
    Save(doc, kSaveFull);
    EXPECT_EQ(h.model.docGetNumPages(doc), 3);
    h.model.docClose(doc);
    EXPECT_EQ(RunQpdf({"--check", path}), 0);
    doc = Open(path);
    char title[8] = {};
    h.model.docGetInfo(doc, "Title", title, 7);
    EXPECT_STREQ(title, "two");
    h.model.docClose(doc);
}

TEST(HostSave, CreatedDocumentNeedsAPathAndSavesValid) {
    TempDir dir;
    const Host& h = HostTables();
    PDDoc doc = h.model.docCreate();
    EXPECT_EQ(CodeOf([&] { Save(doc, kSaveFull); }), err::kBadParameter);
    PDPage page =
        h.model.docCreatePage(doc, kBeforeFirstPage, {0, fixedFromInt(842), fixedFromInt(595), 0});
    h.model.pageRelease(page);
    std::string out = dir.file("new.pdf");
    Save(doc, kCommandFlags, out.c_str(), 1, 4);
    h.model.docClose(doc);
    EXPECT_EQ(header(out), "%PDF-1.4");
    EXPECT_EQ(RunQpdf({"--check", out}), 0);
}
