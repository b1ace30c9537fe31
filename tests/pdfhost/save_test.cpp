/*
 * Exercises the host's save in this process through the plug-in tables: version header,
 * linearization, kept encryption, saving in place and saving newly created documents. Failures are
 * provoked in forked children, by dropping privileges on an unwritable folder or by capping file
 * size, and inChild carries the error number back through the exit status. After each save,
 * listing checks that no temporary file is left next to the document, and qpdf checks the output
 * for validity.
 */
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

// A full, linearized save that allows binary content and collects garbage, used as the ordinary
// save throughout these tests.
constexpr ASUns16 kCommandFlags = kSaveFull | kSaveLinearized | kSaveBinaryOK | kSaveCollectGarbage;

std::string header(const std::string& path) {
    // The first eight bytes are the "%PDF-x.y" header.
    return ReadFile(path).substr(0, 8);
}

// Runs body in a child process and returns the error code it raised (or -1 on a crash).
template <class F> ErrorCode inChild(F body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        // Exit 0 means no error. Otherwise the exit code is the low seven bits of the error number
        // plus one, so 13 exits as 14 and comes back as 13. Only the number is returned, not the
        // full code, so callers compare against errorNumber(...).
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
    // Sorting makes the comparison with an expected list independent of directory order.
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
        // A linearization dictionary sits near the start of the file, so only the first 1024 bytes
        // are searched.
        EXPECT_EQ(ReadFile(out).substr(0, 1024).find("/Linearized") != std::string::npos,
                  c.linearized);
        if (c.linearized) {
            EXPECT_EQ(RunQpdf({"--check-linearization", out}), 0);
        }
        // The folder holds only the input and the output each time, so no temporary file was left
        // behind.
        EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"in.pdf", "out.pdf"}));
    }
}

TEST(HostSave, EncryptionIsKeptEvenForAnOldVersion) {
    TempDir dir;
    std::string plain = dir.file("plain.pdf"), path = dir.file("enc.pdf");
    MakePdf(plain, Pages(2));
    // qpdf encrypts with an empty user password, owner password "owner", 256-bit keys and no
    // modification allowed.
    ASSERT_EQ(RunQpdf({"--encrypt", "", "owner", "256", "--modify=none", "--", plain, path}), 0);
    const Host& h = HostTables();
    PDDoc doc = Open(path);
    h.model.docSetInfo(doc, "Title", "kept", 4);
    // A null path saves in place over the opened file.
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
    // Authorizing with the empty password must not grant edit permission.
    EXPECT_FALSE(h.model.docAuthorize(doc, kPermSecure, "") & kPermEdit);
    char title[16] = {};
    // docGetInfo returns the length of the value, 4 for "kept".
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
    // The folder is made unwritable only after the document is written, so the save cannot create
    // any new file beside it.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    ErrorCode code = inChild([&] {
        if (::geteuid() == 0) {
            // Root ignores folder permissions: take an ordinary user's identity.
            ::chown(path.c_str(), 65534, 65534);
            ::chmod(dir.path().c_str(), 0755);
            // After the folder's mode is opened so the file stays reachable, a failure to switch
            // identity exits with 100, which inChild turns into 99 and the assert below rejects.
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
    // The original's bytes are unchanged, and no temporary file is left in the folder.
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(listing(folder), std::vector<std::string>{"doc.pdf"});
}

TEST(HostSave, WriteFailureMidwayLeavesTheOriginalAndNoTemporaryFile) {
    for (bool throughLink : {false, true}) {
        SCOPED_TRACE(throughLink ? "through a link" : "the file itself");
        TempDir dir;
        std::string path = dir.file("big.pdf"), link = dir.file("link.pdf");
        // Two hundred pages make the output far larger than the 4096-byte limit below.
        MakePdf(path, Pages(200));
        ASSERT_EQ(::symlink("big.pdf", link.c_str()), 0);
        std::string before = ReadFile(path);
        ErrorCode code = inChild([&] {
            const Host& h = HostTables();
            PDDoc doc = Open(throughLink ? link : path);
            h.model.docSetInfo(doc, "Title", "changed", 7);
            // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing
            // the child, so the save sees the failure and reports it.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{4096, 4096}; // as if the disk filled up after 4 KiB
            ::setrlimit(RLIMIT_FSIZE, &limit);
            Save(doc, kCommandFlags);
        });
        EXPECT_EQ(code, errorNumber(err::kDiskFull));
        EXPECT_EQ(ReadFile(path), before);
        // The link is still there, and nothing else was created beside the two files.
        EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"big.pdf", "link.pdf"}));
    }
}

// Saves onto files that are not simply ours: the save respects what the file is.
TEST(HostSave, ReadOnlyFilesAreRefusedOwnersAndLinksKept) {
    constexpr uid_t kNobody = 65534;
    const bool root = ::geteuid() == 0;
    const struct {
        const char* name;
        mode_t mode;
        bool nobodys;     // the file belongs to another user (made so only as root)
        bool throughLink; // saved through a relative symbolic link from another folder
        ErrorCode error;
    } cases[] = {
        {"read-only file", 0444, false, false, err::kFileReadOnly},
        {"read-only file through a link", 0444, false, true, err::kFileReadOnly},
        {"another user's read-only file", 0444, true, false, err::kFileReadOnly},
        {"another user's file", 0640, true, false, kErrNone},
        {"file through a link", 0640, false, true, kErrNone},
    };
    const Host& h = HostTables();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.nobodys && !root)
            continue; // only root can make a file of another user
        TempDir dir;
        ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(dir.file("links").c_str(), 0755), 0);
        std::string path = dir.file("real/doc.pdf"), link = dir.file("links/doc.pdf");
        MakePdf(path, Pages(2));
        // The link is relative to its own folder, so a save through it has to reach real/doc.pdf.
        ASSERT_EQ(::symlink("../real/doc.pdf", link.c_str()), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        if (c.nobodys) {
            ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
        }
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        std::string bytes = ReadFile(path);

        PDDoc doc = Open(c.throughLink ? link : path);
        h.model.docSetInfo(doc, "Title", "saved", 5);
        // CodeOf catches the error in this process, so only cases that need no identity change run
        // here.
        EXPECT_EQ(CodeOf([&] { Save(doc, kCommandFlags); }), c.error);
        h.model.docClose(doc);

        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        // A save that replaces the file must keep its mode, owner and group.
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        struct stat linkStat {};
        ASSERT_EQ(::lstat(link.c_str(), &linkStat), 0);
        // The link must stay a link rather than be replaced by a regular file.
        EXPECT_TRUE(S_ISLNK(linkStat.st_mode));
        EXPECT_EQ(listing(dir.file("real")), std::vector<std::string>{"doc.pdf"});
        EXPECT_EQ(listing(dir.file("links")), std::vector<std::string>{"doc.pdf"});
        // A refused save leaves the original bytes as they were.
        if (c.error != kErrNone) {
            EXPECT_EQ(ReadFile(path), bytes);
            continue;
        }
        EXPECT_EQ(RunQpdf({"--check", path}), 0);
        doc = Open(path);
        char title[8] = {};
        h.model.docGetInfo(doc, "Title", title, 7);
        EXPECT_STREQ(title, "saved");
        h.model.docClose(doc);
    }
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
    // The second save replaces the file the first save wrote, and the page count still being read
    // shows that the document stays usable after both.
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
    // A document created in memory has no path of its own, so saving without one fails with
    // kBadParameter.
    EXPECT_EQ(CodeOf([&] { Save(doc, kSaveFull); }), err::kBadParameter);
    PDPage page =
        h.model.docCreatePage(doc, kBeforeFirstPage, {0, fixedFromInt(842), fixedFromInt(595), 0});
    h.model.pageRelease(page);
    std::string out = dir.file("new.pdf");
    // Once it has a page, the new document saves to the given path with the requested 1.4 header.
    Save(doc, kCommandFlags, out.c_str(), 1, 4);
    h.model.docClose(doc);
    EXPECT_EQ(header(out), "%PDF-1.4");
    EXPECT_EQ(RunQpdf({"--check", out}), 0);
}
