#include "platform/exclusive_open.h"

#include "process_helpers.h"
#include "scratch.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class ExclusiveOpen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty());
        std::ofstream(file_) << "help";
    }
    qbtest::ScratchFolder folder_{"excl"};
    const std::string dir_ = folder_.path();
    const std::string file_ = dir_ + "/QB.chm";
};

TEST_F(ExclusiveOpen, FreeFileOpensMissingFileAndFolderDoNot) {
    EXPECT_TRUE(qb::CanOpenExclusive(file_));
    EXPECT_TRUE(qb::CanOpenExclusive(file_)); // the check leaves nothing behind
    EXPECT_FALSE(qb::CanOpenExclusive(dir_ + "/missing"));
    EXPECT_FALSE(qb::CanOpenExclusive(dir_));
    EXPECT_FALSE(qb::IsOpenByAnyProcess(file_));
    ASSERT_EQ(chmod(file_.c_str(), 0444), 0); // read-only, whoever asks
    EXPECT_FALSE(qb::CanOpenExclusive(file_));
    ASSERT_EQ(chmod(file_.c_str(), 0644), 0);
}

TEST_F(ExclusiveOpen, FileHeldByAnotherProcessIsRefusedUntilReleased) {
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
    EXPECT_FALSE(qb::IsOpenByAnyProcess(file_, fd));
    ::close(fd);
    EXPECT_TRUE(qb::CanOpenExclusive(file_));
}

TEST_F(ExclusiveOpen, SurvivesOthersOpeningTheFileDuringTheCheck) {
    // Another process opening the file while the check holds its lease breaks the lease with a
    // signal; the check must take it and answer, not die of it.
    pid_t opener = fork();
    ASSERT_GE(opener, 0);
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
    kill(opener, SIGKILL);
    waitpid(opener, nullptr, 0);
    EXPECT_LE(answers, 3000);
    EXPECT_TRUE(qb::CanOpenExclusive(file_));
}

} // namespace
