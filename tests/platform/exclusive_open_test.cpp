/*
 * Tests the checks that tell whether a file is open elsewhere: CanOpenExclusive,
 * IsOpenByAnyProcess and FindOtherOpens. Each test starts with a scratch folder holding one small
 * file. Other openers are FileHolder objects or forked child processes that keep the file open,
 * locked or mapped until released. The last test repeats the checks as the user nobody, who cannot
 * see root's processes.
 */
#include "platform/exclusive_open.h"

#include "process_helpers.h"
#include "scratch.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class ExclusiveOpen : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder path must be non-empty before the four-byte file is written into it.
        ASSERT_FALSE(folder_.path().empty());
        std::ofstream(file_) << "help";
    }
    qbtest::ScratchFolder folder_{"excl"};
    // dir_ and file_ are initialised from folder_, which works only because folder_ is declared
    // before them.
    const std::string dir_ = folder_.path();
    const std::string file_ = dir_ + "/QB.chm";
};

TEST_F(ExclusiveOpen, FreeFileOpensMissingFileAndFolderDoNot) {
    EXPECT_TRUE(qb::CanOpenExclusive(file_));
    EXPECT_TRUE(qb::CanOpenExclusive(file_)); // the check leaves nothing behind
    EXPECT_FALSE(qb::CanOpenExclusive(dir_ + "/missing"));
    EXPECT_FALSE(qb::CanOpenExclusive(dir_));
    EXPECT_FALSE(qb::IsOpenByAnyProcess(file_));
    // With mode 0444 the file cannot be opened for writing, and the exclusive check then refuses
    // it; mode 0644 is restored afterwards.
    ASSERT_EQ(chmod(file_.c_str(), 0444), 0); // read-only, whoever asks
    EXPECT_FALSE(qb::CanOpenExclusive(file_));
    ASSERT_EQ(chmod(file_.c_str(), 0644), 0);
}

TEST_F(ExclusiveOpen, FileHeldByAnotherProcessIsRefusedUntilReleased) {
    // A read-only holder and a read-write holder each make the file count as in use, and leaving
    // the inner scope releases it again.
    for (int flags : {O_RDONLY, O_RDWR}) {
        {
            qbtest::FileHolder holder(file_, flags);
            ASSERT_TRUE(holder.holding());
            EXPECT_FALSE(qb::CanOpenExclusive(file_)) << flags;
            EXPECT_TRUE(qb::IsOpenByAnyProcess(file_)) << flags;
        }
        EXPECT_TRUE(qb::CanOpenExclusive(file_)) << flags;
    }
}

TEST_F(ExclusiveOpen, OpenInThisProcessCountsButTheCheckersOwnDescriptorDoesNot) {
    int fd = ::open(file_.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(qb::CanOpenExclusive(file_));
    EXPECT_TRUE(qb::IsOpenByAnyProcess(file_));
    // Passing fd tells IsOpenByAnyProcess to ignore that descriptor, so a file open only through
    // it counts as not open.
    EXPECT_FALSE(qb::IsOpenByAnyProcess(file_, fd));
    ::close(fd);
    EXPECT_TRUE(qb::CanOpenExclusive(file_));
}

TEST_F(ExclusiveOpen, SurvivesOthersOpeningTheFileDuringTheCheck) {
    // Another process opening the file while the check holds its lease breaks the lease with a
    // signal; the check must take it and answer, not die of it.
    pid_t opener = fork();
    ASSERT_GE(opener, 0);
    // The child opens and closes the file 200000 times, then leaves through _exit, which skips the
    // exit handlers it shares with the parent's test runner.
    if (opener == 0) {
        for (int i = 0; i < 200000; ++i) {
            int fd = ::open(file_.c_str(), O_RDONLY);
            if (fd >= 0)
                ::close(fd);
        }
        ::_exit(0);
    }
    int answers = 0;
    for (int i = 0; i < 3000; ++i)
        answers += qb::CanOpenExclusive(file_) ? 1 : 0;
    // The opener is killed and reaped whether or not it has finished; with no other opener left,
    // the check must then succeed.
    kill(opener, SIGKILL);
    waitpid(opener, nullptr, 0);
    EXPECT_LE(answers, 3000);
    EXPECT_TRUE(qb::CanOpenExclusive(file_));
}

// A child of this process holding the file the way `how` says until the object goes.
class Holder {
public:
    enum How { Nothing, Descriptor, Lock, MappingOnly };
    // Two pipes synchronise the child. It reports through ready whether it took hold, then blocks
    // reading hold until the parent closes the write end in the destructor. For MappingOnly the
    // descriptor is closed after mapping, so only the shared mapping keeps the file.
    Holder(const std::string& path, How how) {
        int ready[2], hold[2];
        // Nothing starts no child and leaves holding_ true; a failed pipe also returns before
        // forking.
        if (how == Nothing || ::pipe(ready) != 0 || ::pipe(hold) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            int fd = ::open(path.c_str(), O_RDWR);
            bool ok = fd >= 0;
            if (ok && how == Lock)
                ok = ::flock(fd, LOCK_SH) == 0;
            if (ok && how == MappingOnly)
                ok = ::mmap(nullptr, 4, PROT_READ, MAP_SHARED, fd, 0) != MAP_FAILED &&
                     ::close(fd) == 0;
            char status = ok ? 'Y' : 'N';
            (void)!::write(ready[1], &status, 1);
            char ignored;
            (void)!::read(hold[0], &ignored, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        hold_ = hold[1];
        char status = 'N';
        // holding_ is true only if the fork succeeded and the child wrote 'Y'. A child that exits
        // without writing makes read return 0.
        holding_ = pid_ > 0 && ::read(ready[0], &status, 1) == 1 && status == 'Y';
        ::close(ready[0]);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    // Closing hold_ first lets the child's read return so it can exit; waiting for the child
    // before that would block forever.
    ~Holder() {
        if (hold_ >= 0)
            ::close(hold_);
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }
    bool holding() const { return holding_; }

private:
    pid_t pid_ = -1;
    int hold_ = -1;
    bool holding_ = true; // holding nothing always works
};

// Runs `ask` in a child process under the user "nobody"; its answer is the exit code, -1 when
// the child could not become that user.
template <typename Ask> int askAsNobody(Ask ask) {
    const passwd* nobody = getpwnam("nobody");
    if (!nobody)
        return -1;
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    pid_t child = fork();
    if (child == 0) {
        // Supplementary groups, then the group, then the user are dropped in this order, because
        // after setuid the process could no longer change its groups. Any failure exits with 255,
        // which the parent turns into -1.
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
            _exit(255);
        _exit(ask());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}

TEST_F(ExclusiveOpen, AnotherUsersFileCountsAsInUseWhenItsOpenersCannotBeSeen) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to look as another user";
    // Root's file that everyone may write: "nobody" can neither lease it nor look into root's
    // processes, so only what /proc/locks tells is certain.
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    // Mode 0755 on the folder lets nobody reach the file, and 0666 lets nobody write it, so only
    // the leases and the process view differ between the two users.
    ASSERT_EQ(chmod(file_.c_str(), 0666), 0);
    struct Case {
        const char* what;
        Holder::How how;
        qb::OtherOpens asRoot;
        qb::OtherOpens asNobody;
    };
    // For each way of holding the file, the table gives what FindOtherOpens reports as root and as
    // nobody. As nobody, only a lock is Found; every other hold, and no hold at all, is Unknown.
    const Case cases[] = {
        {"nobody holds it", Holder::Nothing, qb::OtherOpens::None, qb::OtherOpens::Unknown},
        {"open in root's process", Holder::Descriptor, qb::OtherOpens::Found,
         qb::OtherOpens::Unknown},
        {"locked in root's process", Holder::Lock, qb::OtherOpens::Found, qb::OtherOpens::Found},
        {"only mapped in root's process", Holder::MappingOnly, qb::OtherOpens::Found,
         qb::OtherOpens::Unknown},
    };
    const std::string file = file_;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Holder holder(file, c.how);
        ASSERT_TRUE(holder.holding());
        EXPECT_EQ(qb::FindOtherOpens(file), c.asRoot);
        // As root, the exclusive check succeeds only when nothing holds the file; as nobody it
        // answers 0 in every case.
        EXPECT_EQ(qb::CanOpenExclusive(file), c.how == Holder::Nothing);
        EXPECT_EQ(askAsNobody([&file] { return static_cast<int>(qb::FindOtherOpens(file)); }),
                  static_cast<int>(c.asNobody));
        EXPECT_EQ(askAsNobody([&file] { return qb::CanOpenExclusive(file) ? 1 : 0; }), 0);
    }
}

} // namespace
