/*
 * Tests the descriptor owner and the whole-buffer I/O helpers. UniqueFd is checked through moves,
 * assignment, release, reset and a failing close by asking fcntl whether the raw descriptor is
 * still open. WriteAll is pushed through a pipe much smaller than its data while a second thread
 * drains it, and ReadWholeFile is checked against an exact size limit.
 */
#include "platform/file_io.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// F_GETFD fails only on a descriptor that is not open, so this tells whether an owner has closed
// it.
bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(UniqueFd, OwnsOneDescriptorAndHandsItOnWhenMoved) {
    // The write end is closed at once so only the read end is left to own.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[1]);
    {
        qb::UniqueFd first(fds[0]);
        EXPECT_TRUE(first);
        qb::UniqueFd second(std::move(first));
        // The moved-from owner holds -1 and closes nothing, so the descriptor lives until second
        // leaves the scope.
        EXPECT_FALSE(first);
        EXPECT_EQ(first.get(), -1);
        EXPECT_EQ(second.get(), fds[0]);
        EXPECT_TRUE(isOpen(fds[0]));
    }
    EXPECT_FALSE(isOpen(fds[0]));

    qb::UniqueFd none;
    EXPECT_FALSE(none);
    EXPECT_TRUE(none.close()) << "nothing to close is no error";
}

TEST(UniqueFd, AssigningClosesTheOldDescriptorAndReleaseKeepsItOpen) {
    int a[2], b[2];
    ASSERT_EQ(::pipe(a), 0);
    ASSERT_EQ(::pipe(b), 0);
    ::close(a[1]);
    ::close(b[1]);
    qb::UniqueFd owner(a[0]);
    // Move-assignment closes the descriptor held before.
    owner = qb::UniqueFd(b[0]);
    EXPECT_FALSE(isOpen(a[0]));
    EXPECT_EQ(owner.get(), b[0]);
    EXPECT_EQ(owner.release(), b[0]);
    EXPECT_FALSE(owner);
    EXPECT_TRUE(isOpen(b[0]));
    // reset with a descriptor takes the released b[0] back, and reset with none closes it.
    owner.reset(b[0]);
    owner.reset();
    EXPECT_FALSE(isOpen(b[0]));
}

TEST(UniqueFd, CloseReportsAnError) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[1]);
    qb::UniqueFd owner(fds[0]);
    ::close(fds[0]); // taken from under the owner: its close must fail, not pass silently
    // A failing close is reported, and the owner is left empty all the same.
    EXPECT_FALSE(owner.close());
    EXPECT_EQ(owner.get(), -1);
}

TEST(WriteAll, WritesEverythingOrSaysItFailed) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    qb::UniqueFd reader(fds[0]), writer(fds[1]);
    // More than the pipe holds: the writer waits on the reader and must still deliver every byte.
    ASSERT_GE(::fcntl(fds[1], F_SETPIPE_SZ, 4096), 0);
    std::vector<uint8_t> data(64 * 1024);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> got;
    // The reader stops only at end of file, which comes when writer.close() runs below; joining
    // before that close would wait forever.
    std::thread drain([&] {
        uint8_t chunk[1000];
        for (ssize_t n; (n = ::read(reader.get(), chunk, sizeof chunk)) > 0;)
            got.insert(got.end(), chunk, chunk + n);
    });
    bool written = qb::WriteAll(writer.get(), data.data(), data.size());
    writer.close();
    drain.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(got, data);

    // An invalid descriptor fails.
    EXPECT_FALSE(qb::WriteAll(-1, data.data(), 1));
    // Ignoring SIGPIPE makes a write with no reader fail with EPIPE instead of ending the test
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    int closed[2];
    ASSERT_EQ(::pipe(closed), 0);
    ::close(closed[0]);
    EXPECT_FALSE(qb::WriteAll(closed[1], data.data(), data.size())) << "reader gone";
    ::close(closed[1]);
}

TEST(ReadWholeFile, ReadsEveryByteUpToTheLimitAndNoMore) {
    // mkstemp replaces the X's and opens the new file, so each run gets its own path.
    char path[] = "/tmp/qb-file-io-XXXXXX";
    qb::UniqueFd fd(::mkstemp(path));
    ASSERT_TRUE(fd);
    // Bytes of every value, over more than one read chunk.
    std::string content(20000, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 31);
    ASSERT_TRUE(qb::WriteAll(fd.get(), content.data(), content.size()));
    ASSERT_TRUE(fd.close());

    EXPECT_EQ(qb::ReadWholeFile(path, content.size()), content);
    // The limit is inclusive: a file of exactly the limit is read, a file one byte larger than it
    // is refused.
    EXPECT_EQ(qb::ReadWholeFile(path, content.size() - 1), std::nullopt);
    ::unlink(path);
    // A missing file gives no content either.
    EXPECT_EQ(qb::ReadWholeFile(path, content.size()), std::nullopt);
}

} // namespace
