// libqbclient against a fake plug-in window on another thread of this process.
#include "client/call_channel.h"
#include "client/call_request.h"
#include "client/reply_decode.h"
#include "fake_plugin.h"
#include "platform/handles.h"
#include "platform/runtime_dir.h"
#include "test_runtime_dir.h"

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace qbclient;
using namespace qbprotocol;
using qbtest::FakePlugin;
using qbtest::FakeRequest;

class ChannelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qbtest::UseTemporaryRuntimeDir(); }
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(channel_.Connect(&error)) << error;
    }
    FakePlugin plugin_;
    CallChannel channel_;
};

TEST_F(ChannelTest, PageCountRequestAndReply) {
    plugin_.SetHandler([](const FakeRequest&, uint8_t* area, std::size_t) {
        int32_t pages = 7;
        std::memcpy(area + kReplyBlockOffset, &pages, 4);
        return 1;
    });
    CallOutcome outcome = channel_.Call(1003, {"/data/x.pdf"}, 4096);
    ASSERT_EQ(outcome.status, CallOutcome::Status::Ok) << outcome.error;
    EXPECT_EQ(outcome.length, 12);
    std::vector<FakeRequest> requests = plugin_.requests();
    ASSERT_EQ(requests.size(), 1u);
    const char expected[] = "ACROBAT-PLUGIN-CALL:40:1003\0/data/x.pdf";
    EXPECT_EQ(requests[0].bytes, std::vector<uint8_t>(expected, expected + sizeof expected));

    DecodedReply reply;
    std::string problem;
    ASSERT_TRUE(
        DecodeReply(1003, channel_.replyBlock(), channel_.replyCapacity(), &reply, &problem));
    EXPECT_EQ(reply.fields.at(0).number, 7);
    EXPECT_EQ(channel_.replyCapacity(), 4096u - 38u);

    // The area stays for the channel's next call and goes with the channel.
    channel_.Finish();
    std::string error;
    EXPECT_TRUE(qb::FileMapping::Open(kCallAreaName, &error)) << error;
    channel_.Close();
    EXPECT_FALSE(qb::FileMapping::Open(kCallAreaName, &error));
}

// A channel's next call of the same size goes into the same file, cleared; any other call, or
// one after a call the host never answered, gets a new file.
TEST_F(ChannelTest, AnsweredAreaServesTheNextCallOfItsSize) {
    plugin_.SetHandler([](const FakeRequest& request, uint8_t* area, std::size_t size) {
        // A long reply for the first request, a short one after: no byte of the first may stay.
        std::size_t fill = request.args.at(0) == "/long.pdf" ? size - kReplyBlockOffset : 4;
        std::memset(area + kReplyBlockOffset, 0x5A, fill);
        return 1;
    });
    // The file under the area's name, held open so that its inode number is not given out
    // again while the test compares it.
    std::vector<qb::UniqueFd> held;
    auto areaFile = [&held] {
        std::string name = qb::EnsureRuntimeSubdir("mappings").path + "/" + kCallAreaName;
        held.emplace_back(open(name.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat st {};
        return held.back() && fstat(held.back().get(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    ASSERT_EQ(channel_.Call(1003, {"/long.pdf"}, 4096).status, CallOutcome::Status::Ok);
    ino_t first = areaFile();
    channel_.Finish();
    ASSERT_EQ(channel_.Call(1003, {"/short.pdf"}, 4096).status, CallOutcome::Status::Ok);
    EXPECT_EQ(areaFile(), first);
    const uint8_t* reply = channel_.replyBlock();
    std::vector<uint8_t> rest(reply + 4, reply + channel_.replyCapacity());
    EXPECT_EQ(rest, std::vector<uint8_t>(rest.size(), 0));
    EXPECT_EQ(plugin_.requests().back().args.at(0), "/short.pdf");
    channel_.Finish();

    ASSERT_EQ(channel_.Call(1003, {"/short.pdf"}, 8192).status, CallOutcome::Status::Ok);
    ino_t second = areaFile();
    EXPECT_NE(second, first) << "another size";
    channel_.AbandonArea(); // a caller that stopped waiting: the host may still be at work
    channel_.Finish();
    ASSERT_EQ(channel_.Call(1003, {"/short.pdf"}, 8192).status, CallOutcome::Status::Ok);
    ino_t third = areaFile();
    EXPECT_NE(third, second) << "after an abandoned call";
    channel_.Finish();

    // Another caller's area, put under the name in between, is neither used nor cleared.
    CallChannel other;
    std::string error;
    ASSERT_TRUE(other.Connect(&error)) << error;
    ASSERT_EQ(other.Call(1003, {"/short.pdf"}, 8192).status, CallOutcome::Status::Ok);
    other.Finish();
    ino_t others = areaFile();
    EXPECT_NE(others, third);
    ASSERT_EQ(channel_.Call(1003, {"/short.pdf"}, 8192).status, CallOutcome::Status::Ok);
    ino_t last = areaFile();
    EXPECT_NE(last, others);
    EXPECT_NE(last, third);
    EXPECT_EQ(other.replyBlock()[0], 0x5A);
}

TEST_F(ChannelTest, FailureRefusalAndMissingWindow) {
    plugin_.SetHandler([](const FakeRequest&, uint8_t* area, std::size_t) {
        std::strcpy(reinterpret_cast<char*>(area + kReplyBlockOffset), "No such file");
        return 0;
    });
    CallOutcome outcome = channel_.Call(1002, {"/x.pdf", "Title"}, 4096);
    EXPECT_EQ(outcome.status, CallOutcome::Status::Ng);
    EXPECT_EQ(outcome.length, 13);
    EXPECT_EQ(ReplyErrorText(channel_.replyBlock(), channel_.replyCapacity()), "No such file");

    plugin_.refuse = true;
    EXPECT_EQ(channel_.Call(1003, {"/x.pdf"}, 4096).status, CallOutcome::Status::Refused);

    plugin_.Stop();
    // Connected to a window that has gone since: it went away without answering.
    EXPECT_EQ(channel_.Call(1003, {"/x.pdf"}, 4096).status, CallOutcome::Status::NoAnswer);
    CallChannel other;
    std::string error;
    EXPECT_FALSE(other.Connect(&error));
    EXPECT_FALSE(error.empty());
}

TEST_F(ChannelTest, ProgressIsReadAndCancelMarkerWrittenWhileCallRuns) {
    std::atomic<bool> sawMarker{false};
    plugin_.SetHandler([&](const FakeRequest&, uint8_t* area, std::size_t) {
        std::memcpy(area + kProgressOffset, "\n%37", 5);
        qbtest::WaitUntil([&] { return std::memcmp(area, kCancelMarker, 19) == 0; });
        sawMarker = true;
        return 0; // a cancelled command fails
    });
    EXPECT_FALSE(channel_.WriteCancelMarker()); // nothing under way
    CallOutcome outcome;
    std::thread call([&] { outcome = channel_.Call(2055, {"/in.tif", "/out.pdf"}, 4096); });
    qbtest::WaitUntil([&] { return channel_.ReadProgress() == 37; });
    EXPECT_TRUE(channel_.WriteCancelMarker());
    call.join();
    EXPECT_TRUE(sawMarker);
    EXPECT_EQ(outcome.status, CallOutcome::Status::Ng);
    EXPECT_FALSE(channel_.ReadProgress()); // no call under way any more
}

TEST_F(ChannelTest, LateCancelMarkerDoesNotSpoilTheReply) {
    plugin_.SetHandler([](const FakeRequest&, uint8_t* area, std::size_t) {
        int32_t pages = 3;
        std::memcpy(area + kReplyBlockOffset, &pages, 4);
        return 1;
    });
    // Ctrl-C after the command finished but before the message returned.
    plugin_.afterReply = [](uint8_t* area) { std::memcpy(area, kCancelMarker, 19); };
    CallOutcome outcome = channel_.Call(1003, {"/x.pdf"}, 4096);
    EXPECT_EQ(outcome.status, CallOutcome::Status::Ok) << outcome.error;
    EXPECT_EQ(outcome.length, 7);
}

// A caller that died leaves its area file behind, and the host may still be writing into its
// mapping of it: the next call must leave that file's size and bytes alone.
TEST_F(ChannelTest, AreaLeftByADeadCallerIsNeverShrunkOrRewritten) {
    plugin_.SetHandler([](const FakeRequest&, uint8_t* area, std::size_t) {
        int32_t pages = 5;
        std::memcpy(area + kReplyBlockOffset, &pages, 4);
        return 1;
    });
    const std::string mappings = qb::EnsureRuntimeSubdir("mappings").path;
    const std::string name = mappings + "/" + kCallAreaName;
    struct {
        const char* what;
        std::size_t leftOver; // 0: no area left behind
    } cases[] = {{"larger area left behind", 64 * 1024},
                 {"smaller area left behind", 1024},
                 {"no area left behind", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int old = -1;
        if (c.leftOver) {
            old = open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
            ASSERT_GE(old, 0);
            std::vector<char> bytes(c.leftOver, 'x');
            ASSERT_EQ(write(old, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        }
        CallOutcome outcome = channel_.Call(1003, {"/x.pdf"}, 4096);
        ASSERT_EQ(outcome.status, CallOutcome::Status::Ok) << outcome.error;
        DecodedReply reply;
        std::string problem;
        ASSERT_TRUE(
            DecodeReply(1003, channel_.replyBlock(), channel_.replyCapacity(), &reply, &problem));
        EXPECT_EQ(reply.fields.at(0).number, 5);
        EXPECT_EQ(channel_.replyCapacity(), 4096u - kReplyBlockOffset);
        channel_.Close();
        if (old >= 0) {
            struct stat st {};
            ASSERT_EQ(fstat(old, &st), 0);
            EXPECT_EQ(std::size_t(st.st_size), c.leftOver);
            std::vector<char> bytes(c.leftOver);
            ASSERT_EQ(pread(old, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
            EXPECT_EQ(bytes, std::vector<char>(c.leftOver, 'x'));
            close(old);
        }
        // Neither the area nor a temporary of it stays behind.
        EXPECT_TRUE(std::filesystem::is_empty(mappings));
    }
}

TEST_F(ChannelTest, OtherMessagesOfThePluginWindow) {
    plugin_.lastError = 2211;
    plugin_.busy = true;
    int64_t code = 0, handle = 0;
    bool busy = false;
    ASSERT_TRUE(channel_.LastError(&code));
    EXPECT_EQ(code, 2211);
    ASSERT_TRUE(channel_.IsBusy(&busy));
    EXPECT_TRUE(busy);
    ASSERT_TRUE(channel_.MainWindow(&handle));
    EXPECT_EQ(handle, FakePlugin::kMainWindow);
    ASSERT_TRUE(channel_.RefreshToolbar());
    EXPECT_EQ(plugin_.toolbarRefreshes.load(), 1);
}

TEST_F(ChannelTest, CallHoldsTheLockUntilFinished) {
    std::string dir = qb::EnsureRuntimeDir().path, error;
    std::atomic<bool> inside{false}, release{false};
    plugin_.SetHandler([&](const FakeRequest&, uint8_t*, std::size_t) {
        inside = true;
        qbtest::WaitUntil([&] { return release.load(); });
        return 1;
    });
    std::thread call([&] { channel_.Call(1003, {"/x.pdf"}, 4096); });
    qbtest::WaitUntil([&] { return inside.load(); });
    CallLock other;
    EXPECT_FALSE(other.Acquire(dir, false, &error));
    release = true;
    call.join();
    EXPECT_FALSE(other.Acquire(dir, false, &error)); // the reply is still being read
    channel_.Finish();
    EXPECT_TRUE(other.Acquire(dir, false, &error)) << error;
}

TEST(CallLockTest, LockOfACrashedCallerIsReleased) {
    qbtest::UseTemporaryRuntimeDir();
    std::string dir = qb::EnsureRuntimeDir().path, error;
    std::string lockPath = dir + "/qbcall.lock";
    int ready[2], proceed[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(proceed), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls here: the parent may have other threads.
        int fd = open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
        char c = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(proceed[0], &c, 1);
        _exit(0); // dies holding the lock, without releasing it
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    CallLock lock;
    EXPECT_FALSE(lock.Acquire(dir, false, &error));
    EXPECT_FALSE(error.empty());
    ASSERT_EQ(write(proceed[1], "x", 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(lock.Acquire(dir, false, &error)) << error;
    EXPECT_TRUE(lock.held());
    for (int fd : {ready[0], ready[1], proceed[0], proceed[1]})
        close(fd);
}

} // namespace
