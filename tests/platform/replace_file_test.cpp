/*
 * Tests qb::ReplacementFile, which writes a new version of a file into a temporary beside it and
 * renames that over the target on Commit, and tests the journal of temporaries in the runtime dir
 * that RemoveStaleTemporaries sweeps. Each test points the runtime dir at a scratch folder through
 * ScratchRuntimeDir, so journal entries can be counted. The helper replace() runs the usual
 * Create, write and Commit steps and returns the error of the first step that fails. The tests
 * check that links are followed to the real file and that mode and ownership are kept. They also
 * check that refused or uncommitted replacements leave no temporary, and that only the temporaries
 * of dead processes are swept.
 */
#include "platform/replace_file.h"

#include "platform/file_io.h"
#include "platform/runtime_dir.h"
#include "scratch.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qb::ReplacementFile;

// A uid and gid that are not root's, used to give files to another user in the root-only checks.
constexpr uid_t kNobody = 65534;

std::string read(const std::string& path) {
    // Reads are capped at 1 MiB; a failed read yields a marker text, so a failed comparison shows
    // a visible value rather than an empty string.
    return qb::ReadWholeFile(path, 1 << 20).value_or("<unreadable>");
}

// The mode is set with chmod after writing, so the umask cannot narrow it and an existing file
// gets it too: 0664 stays 0664 under umask 022.
void write(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
}

// Sorted, so that listings compare equal whatever order the directory gives.
std::vector<std::string> listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// lstat, not stat, examines a link itself, which is how the tests see that links survive the
// replacement; a failed call fails the test and returns a zeroed stat.
struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Replaces `target` with `text`; 0 or the error of the step that failed.
int replace(const std::string& target, const std::string& text) {
    int error = 0;
    std::optional<ReplacementFile> file = ReplacementFile::Create(target, error);
    if (!file)
        return error;
    // WriteAll reports failure only as false, so errno is taken as this step's error.
    if (!qb::WriteAll(file->fd(), text.data(), text.size()))
        return errno;
    // Commit returns 0 or the error of the step that failed.
    return file->Commit();
}

// The journal goes to a scratch runtime dir for the test.
class ScratchRuntimeDir {
public:
    ScratchRuntimeDir() : folder_("replace-runtime") { qb::SetRuntimeDir(folder_.path() + "/rt"); }
    // Resets to the empty path so later tests do not use the folder this object removes.
    ~ScratchRuntimeDir() { qb::SetRuntimeDir(""); }
    // Tests expect one entry here per ReplacementFile that is neither committed nor destroyed.
    std::string journal() const { return folder_.path() + "/rt/temporaries"; }

private:
    qbtest::ScratchFolder folder_;
};

// Each case makes the target and its links and replaces through the first link, or the target when
// there is none. It checks content, mode, links and the absence of temporaries, then resets the
// folder for the next case.
TEST(ReplacementFile, ReplacesTheFileAtTheEndOfTheLinksAndKeepsItsMode) {
    ScratchRuntimeDir runtime;
    qbtest::ScratchFolder dir("replace");
    const std::string d = dir.path();
    ASSERT_EQ(::mkdir((d + "/real").c_str(), 0755), 0);
    const struct {
        const char* name;
        const char* target;                                     // what is replaced
        std::vector<std::pair<std::string, std::string>> links; // link → text
        mode_t mode;                                            // of an existing target, 0 for none
    } cases[] = {
        {"new file", "real/new", {}, 0},
        {"existing file, private", "real/doc", {}, 0600},
        {"existing file, shared", "real/doc", {}, 0664},
        {"relative link", "real/doc", {{"link", "real/doc"}}, 0640},
        {"chain of links", "real/doc", {{"link", d + "/link2"}, {"link2", "real/doc"}}, 0644},
        {"link to a new file", "real/new", {{"link", "real/new"}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string target = d + "/" + c.target;
        if (c.mode != 0)
            write(target, "old", c.mode);
        for (const auto& link : c.links)
            ASSERT_EQ(::symlink(link.second.c_str(), (d + "/" + link.first).c_str()), 0);
        // Writing through the first link of a chain shows that every link is followed to real/doc.
        std::string written = c.links.empty() ? target : d + "/" + c.links.front().first;
        // A fixed umask makes a new file's mode predictable: 0666 masked by 022 gives 0644.
        mode_t mask = ::umask(022);
        EXPECT_EQ(replace(written, "new content"), 0);
        ::umask(mask);
        EXPECT_EQ(read(target), "new content");
        // An existing file keeps its own mode even where the umask would narrow it, e.g. 0664; a
        // new one gets 0644.
        EXPECT_EQ(statOf(target).st_mode & 07777, c.mode != 0 ? c.mode : 0644);
        for (const auto& link : c.links)
            EXPECT_TRUE(S_ISLNK(statOf(d + "/" + link.first).st_mode)) << link.first;
        // Only the target is left in real/: the temporary was made there and renamed onto it.
        EXPECT_EQ(listing(d + "/real"), std::vector<std::string>{fs::path(target).filename()});
        EXPECT_TRUE(listing(runtime.journal()).empty());
        // Cases reuse names such as real/doc, so the folder and links are removed and real/ is
        // made again.
        fs::remove_all(d + "/real");
        for (const auto& link : c.links)
            fs::remove(d + "/" + link.first);
        ASSERT_EQ(::mkdir((d + "/real").c_str(), 0755), 0);
    }
}

// Descriptors of this process still open on `path` after it was replaced or removed.
int openOnRemoved(const std::string& path) {
    // Counts /proc/self/fd entries whose link text is the path plus the " (deleted)" suffix the
    // kernel adds for unlinked files; a link that cannot be read gives an empty path and is not
    // counted.
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error).string() == path + " (deleted)")
            ++count;
    }
    return count;
}

// The replaced content is held past the rename, so that its blocks are freed off the caller's
// path; it is let go soon after, and a reader who had it open keeps reading the old bytes.
TEST(ReplacementFile, LetsTheReplacedContentGo) {
    ScratchRuntimeDir runtime;
    qbtest::ScratchFolder dir("replace-let-go");
    const std::string target = dir.path() + "/doc";
    // Gives the old file 1 MiB of content.
    write(target, std::string(1 << 20, 'o'));
    // A reader opened before the replacement must still see the old bytes after it.
    int reader = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(replace(target, "new content"), 0);
    EXPECT_EQ(read(target), "new content");
    char first = 0;
    // The old file still reads 'o' at offset 0 through the earlier descriptor.
    EXPECT_EQ(::pread(reader, &first, 1, 0), 1);
    EXPECT_EQ(first, 'o');
    ::close(reader);
    // Bounded: the closing thread gets to it at once on an idle machine.
    for (int i = 0; i < 1000 && openOnRemoved(target) > 0; ++i)
        ::usleep(10000);
    // After up to 1000 waits of 10 ms (10 s), no descriptor of this process still holds the
    // replaced file.
    EXPECT_EQ(openOnRemoved(target), 0);
}

// Each target must fail in Create with the listed error, and the folder must look as before: no
// temporary made and the read-only file unchanged.
TEST(ReplacementFile, RefusesTargetsItMayNotReplaceAndLeavesNothing) {
    ScratchRuntimeDir runtime;
    qbtest::ScratchFolder dir("replace");
    const std::string d = dir.path();
    ASSERT_EQ(::mkdir((d + "/folder").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("loop", (d + "/loop").c_str()), 0);
    write(d + "/ro", "old", 0444);
    write(d + "/rx", "old", 0555);
    ASSERT_EQ(::symlink("ro", (d + "/link-to-ro").c_str()), 0);
    // /dev/null is not a regular file; a link to it is expected to fail with EINVAL.
    ASSERT_EQ(::symlink("/dev/null", (d + "/link-to-device").c_str()), 0);
    const struct {
        const char* target;
        int error;
    } cases[] = {
        {"ro", qb::kReplaceReadOnly},
        {"rx", qb::kReplaceReadOnly},
        {"link-to-ro", qb::kReplaceReadOnly},
        {"folder", EISDIR},
        {"missing/doc", ENOENT},
        {"loop", ELOOP},
        {"link-to-device", EINVAL},
    };
    // A temporary left behind by any case would show up against this snapshot.
    const std::vector<std::string> before = listing(d);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        int error = 0;
        EXPECT_FALSE(ReplacementFile::Create(d + "/" + c.target, error));
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(read(d + "/ro"), "old");
    EXPECT_EQ(listing(d), before);
    // A folder target must not get a temporary made inside it either.
    EXPECT_TRUE(listing(d + "/folder").empty());
    EXPECT_EQ(qb::ReplaceErrorText(qb::kReplaceReadOnly), "the file is read-only");
}

TEST(ReplacementFile, KeepsAnotherUsersOwnershipWhenRoot) {
    // Giving a file to another uid needs root, so the test is skipped without it.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    ScratchRuntimeDir runtime;
    qbtest::ScratchFolder dir("replace");
    std::string target = dir.path() + "/theirs";
    write(target, "old", 0640);
    // The target belongs to another user, so the replacement, made by root, must end up owned by
    // that user again.
    ASSERT_EQ(::chown(target.c_str(), kNobody, kNobody), 0);
    EXPECT_EQ(replace(target, "new"), 0);
    struct stat st = statOf(target);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNobody);
    // The mode is kept along with the owner.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(read(target), "new");
}

TEST(ReplacementFile, UncommittedOrFailedReplacementLeavesTheOldFileAndNoTemporary) {
    ScratchRuntimeDir runtime;
    qbtest::ScratchFolder dir("replace");
    std::string target = dir.path() + "/doc";
    write(target, "old");
    {
        int error = 0;
        std::optional<ReplacementFile> file = ReplacementFile::Create(target, error);
        ASSERT_TRUE(file);
        // The temporary lies next to the target and its name must start with ".doc.qbtmp-"
        // followed by this process's pid and a dash.
        EXPECT_EQ(fs::path(file->path())
                      .filename()
                      .string()
                      .rfind(".doc.qbtmp-" + std::to_string(::getpid()) + "-", 0),
                  0u);
        // Create records the temporary in the journal at once, before anything is committed.
        EXPECT_EQ(listing(runtime.journal()).size(), 1u);
        ASSERT_TRUE(qb::WriteAll(file->fd(), "half", 4));
    }
    // Leaving the scope without Commit destroys the file: the target keeps its old content and the
    // temporary and its journal entry are gone.
    EXPECT_EQ(read(target), "old");
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"doc"});
    EXPECT_TRUE(listing(runtime.journal()).empty());

    // The rename fails: a folder took the new file's place meanwhile.
    std::string fresh = dir.path() + "/fresh";
    int error = 0;
    std::optional<ReplacementFile> file = ReplacementFile::Create(fresh, error);
    ASSERT_TRUE(file);
    // A folder made at the target after Create makes the rename in Commit fail with EISDIR.
    ASSERT_EQ(::mkdir(fresh.c_str(), 0755), 0);
    EXPECT_EQ(file->Commit(), EISDIR);
    // After a failed Commit the file is given up, so a second call reports EBADF.
    EXPECT_EQ(file->Commit(), EBADF);
    // The failed commit removed its temporary: only doc and the new folder are left.
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"doc", "fresh"}));
    EXPECT_TRUE(listing(runtime.journal()).empty());
}

TEST(ReplacementFile, WorksWithoutAJournal) {
    // A scratch file, not a folder, so no runtime dir beneath it can be made and no journal
    // exists.
    qbtest::ScratchFile notAFolder("replace-nojournal");
    qb::SetRuntimeDir(notAFolder.path() + "/rt");
    qbtest::ScratchFolder dir("replace");
    std::string target = dir.path() + "/doc";
    write(target, "old");
    // Replacing must still succeed without the journal.
    EXPECT_EQ(replace(target, "new"), 0);
    EXPECT_EQ(read(target), "new");
    // With no journal, the sweep finds nothing to remove.
    EXPECT_EQ(qb::RemoveStaleTemporaries(), 0);
    // Reset by hand, as no ScratchRuntimeDir does it here.
    qb::SetRuntimeDir("");
}

// A child process that starts a replacement of `target` and keeps it unfinished until killed.
class UnfinishedSave {
public:
    // A pipe lets the parent wait until the child has created its temporary and written to it; the
    // child reports 'Y' or 'N', then pauses until a signal ends it.
    explicit UnfinishedSave(const std::string& target) {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid_ = ::fork();
        // The child ends with _exit, so no destructor runs and its temporary and journal entry
        // stay as a crash would leave them.
        if (pid_ == 0) {
            ::close(ready[0]);
            int error = 0;
            std::optional<ReplacementFile> file = ReplacementFile::Create(target, error);
            char status = file && qb::WriteAll(file->fd(), "part", 4) ? 'Y' : 'N';
            (void)!::write(ready[1], &status, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char status = 'N';
        // started_ is true only if fork worked and the child wrote 'Y'; if the child dies first,
        // read gets end of file because the parent closed its write end.
        started_ = pid_ > 0 && ::read(ready[0], &status, 1) == 1 && status == 'Y';
        ::close(ready[0]);
    }
    UnfinishedSave(const UnfinishedSave&) = delete;
    UnfinishedSave& operator=(const UnfinishedSave&) = delete;
    // Destruction kills the child too, so a failed assertion cannot leave it paused.
    ~UnfinishedSave() { kill(); }
    bool started() const { return started_; }
    // As kill -9 does it: nothing of the child's cleans up.
    void kill() {
        // Already killed, or never forked.
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool started_ = false;
};

TEST(StaleTemporaries, ThoseOfADeadProcessGoThoseOfLiveOnesStay) {
    ScratchRuntimeDir runtime;
    qbtest::ScratchFolder dir("stale");
    std::string theirs = dir.path() + "/theirs.pdf", mine = dir.path() + "/mine.pdf";
    write(theirs, "old");
    write(mine, "old");
    UnfinishedSave save(theirs);
    ASSERT_TRUE(save.started());
    int error = 0;
    std::optional<ReplacementFile> own = ReplacementFile::Create(mine, error);
    ASSERT_TRUE(own);
    // Two targets plus two temporaries: the child's and this process's.
    ASSERT_EQ(listing(dir.path()).size(), 4u);

    // Both owners are alive, so nothing is swept and both journal entries stay.
    EXPECT_EQ(qb::RemoveStaleTemporaries(), 0);
    EXPECT_EQ(listing(dir.path()).size(), 4u);
    EXPECT_EQ(listing(runtime.journal()).size(), 2u);

    // After SIGKILL the child's temporary has an owner that no longer runs.
    save.kill();
    // A file of the same pattern that is not ours stays (as root: another user's).
    std::string decoy;
    // The decoy takes the child's temporary name with its last six characters replaced by "decoy1"
    // and belongs to another user; the sweep must leave it.
    if (::geteuid() == 0) {
        for (const std::string& name : listing(dir.path()))
            if (name.rfind(".theirs.pdf.qbtmp-", 0) == 0)
                decoy = dir.path() + "/" + name.substr(0, name.size() - 6) + "decoy1";
        write(decoy, "");
        ASSERT_EQ(::chown(decoy.c_str(), kNobody, kNobody), 0);
    }
    // Exactly one file is removed: the dead child's temporary.
    EXPECT_EQ(qb::RemoveStaleTemporaries(), 1);
    std::vector<std::string> left = {fs::path(own->path()).filename(), "mine.pdf", "theirs.pdf"};
    if (!decoy.empty())
        left.push_back(fs::path(decoy).filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(listing(dir.path()), left);
    // The dead child's entry went with its temporary; this process's stays until its Commit.
    EXPECT_EQ(listing(runtime.journal()).size(), 1u);
    EXPECT_EQ(read(theirs), "old");
    EXPECT_EQ(own->Commit(), 0);
    EXPECT_TRUE(listing(runtime.journal()).empty());
}

} // namespace
