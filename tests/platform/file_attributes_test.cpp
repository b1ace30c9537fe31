/*
 * Exercises a layer that gives POSIX files DOS-style attributes: a value stored in the
 * user.DOSATTRIB extended attribute, combined with what the mode bits and file type show, deletion
 * that honours read-only, and DOS-packed timestamps. The fixture makes a scratch folder holding a
 * one-byte file whose name has non-ASCII bytes, so every call gets multibyte paths. Tests that
 * need stored attributes first probe whether user extended attributes work and skip when they do
 * not.
 */
#include "platform/file_attributes.h"

#include "scratch.h"

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

class FileAttributes : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty path means no scratch folder; file_ would then sit directly under the root, so
        // the test stops before writing it.
        ASSERT_FALSE(folder_.path().empty());
        std::ofstream(file_) << "x";
    }
    // The probe leaves its own attribute on the file; the first test still expects plain ARCHIVE
    // right after it, so only user.DOSATTRIB may count.
    bool xattrsWork() { return ::setxattr(file_.c_str(), "user.qbprobe", "1", 1, 0) == 0; }
    qbtest::ScratchFolder folder_{"attr"};
    // Declared after folder_ so it is built from a folder that already exists, since members
    // initialize in declaration order.
    const std::string dir_ = folder_.path();
    const std::string file_ = dir_ + "/\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.txt"; // テスト.txt
};

TEST_F(FileAttributes, StoredAttributesRoundTripAndCombineWithTheMode) {
    if (!xattrsWork())
        GTEST_SKIP() << "no user extended attributes on /tmp";
    // With nothing stored, a regular file reads as ARCHIVE alone and a folder as DIRECTORY alone.
    EXPECT_EQ(qb::GetFileAttributes(file_), qb::FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(qb::GetFileAttributes(dir_), qb::FILE_ATTRIBUTE_DIRECTORY);
    ASSERT_TRUE(
        qb::SetFileAttributes(file_, qb::FILE_ATTRIBUTE_HIDDEN | qb::FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(qb::GetFileAttributes(file_), qb::FILE_ATTRIBUTE_HIDDEN | qb::FILE_ATTRIBUTE_ARCHIVE);
    ::chmod(file_.c_str(), 0444);
    // READONLY comes from the mode, not from the stored value: removing the write bits adds it to
    // the stored HIDDEN|ARCHIVE.
    EXPECT_EQ(qb::GetFileAttributes(file_),
              qb::FILE_ATTRIBUTE_HIDDEN | qb::FILE_ATTRIBUTE_ARCHIVE | qb::FILE_ATTRIBUTE_READONLY);
    // A missing path gives no value at all rather than zero attributes.
    EXPECT_FALSE(qb::GetFileAttributes(dir_ + "/missing"));
}

TEST_F(FileAttributes, ReadsTheStoredForms) {
    if (!xattrsWork())
        GTEST_SKIP() << "no user extended attributes on /tmp";
    struct Case {
        std::string stored;
        bool readable;
        uint32_t expected;
    };
    // Only hex text with a 0x or 0X prefix and at least one digit is readable; a NUL ends the
    // text, so the third case reads 0x20 despite its binary tail.
    const Case cases[] = {
        {"0x2", true, 0x2},
        {"0X22", true, 0x22},
        {std::string("0x20\0\3\0\3\0\0\0", 10), true, 0x20}, // hex text, then a binary record
        {"0x", false, 0},
        {"2", false, 0},
        {"0xZZ", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same attribute, so no case sees the value of the one before.
        ASSERT_EQ(::setxattr(file_.c_str(), "user.DOSATTRIB", c.stored.data(), c.stored.size(), 0),
                  0);
        auto attributes = qb::GetFileAttributes(file_);
        EXPECT_EQ(attributes.has_value(), c.readable) << c.stored;
        // Checking has_value first keeps a case that is wrongly unreadable from dereferencing an
        // empty optional.
        if (attributes && c.readable) {
            EXPECT_EQ(*attributes, c.expected) << c.stored;
        }
    }
}

TEST_F(FileAttributes, DeleteRefusesReadOnlyFiles) {
    ::chmod(file_.c_str(), 0444);
    // The mode alone refuses deletion, and the file must still exist afterwards.
    EXPECT_FALSE(qb::DeleteFile(file_));
    EXPECT_EQ(::access(file_.c_str(), F_OK), 0);
    ::chmod(file_.c_str(), 0644);
    // A stored READONLY refuses deletion even when the mode allows writing; it is set back to
    // ARCHIVE so the delete below can succeed.
    if (xattrsWork()) {
        ASSERT_TRUE(qb::SetFileAttributes(file_, qb::FILE_ATTRIBUTE_READONLY));
        EXPECT_FALSE(qb::DeleteFile(file_));
        ASSERT_TRUE(qb::SetFileAttributes(file_, qb::FILE_ATTRIBUTE_ARCHIVE));
    }
    EXPECT_TRUE(qb::DeleteFile(file_));
    EXPECT_NE(::access(file_.c_str(), F_OK), 0);
    // Deleting the same path again fails, and so does deleting a folder.
    EXPECT_FALSE(qb::DeleteFile(file_));
    EXPECT_FALSE(qb::DeleteFile(dir_));
}

TEST(DosTime, PacksLocalTimeWithTwoSecondResolution) {
    // DosDateTime packs local time, so TZ is pinned to UTC and restored; only non-fatal checks
    // come in between, so the restore always runs.
    const char* saved = std::getenv("TZ");
    std::string savedValue = saved ? saved : "";
    setenv("TZ", "UTC", 1);
    tzset();
    // 2026-12-15 03:04:07 UTC
    EXPECT_EQ(qb::DosDateTime(1797303847),
              (46u << 9 | 12u << 5 | 15u) << 16 | (3u << 11 | 4u << 5 | 3u));
    // The high word holds years since 1980 shifted 9, month shifted 5 and day; the low word hours
    // shifted 11, minutes shifted 5 and seconds halved, so 7 s stores as 3, 6 s packs the same and
    // 8 s (stored 4) is larger.
    EXPECT_EQ(qb::DosDateTime(1797303846), qb::DosDateTime(1797303847));
    EXPECT_LT(qb::DosDateTime(1797303847), qb::DosDateTime(1797303848));
    // Earlier times clamp to month 1 shifted 5 plus day 1, giving 0x21 in the high word and a zero
    // time.
    EXPECT_EQ(qb::DosDateTime(0), 0x00210000u); // before 1980: the first DOS day
    // After 2043 the high bit is set; ages still order as unsigned numbers.
    EXPECT_GT(qb::DosDateTime(2524608000), qb::DosDateTime(1797303847)); // 2050-01-01
    saved ? setenv("TZ", savedValue.c_str(), 1) : unsetenv("TZ");
    tzset();
}

TEST_F(FileAttributes, FileAgeFollowsModificationTime) {
    // UTIME_OMIT leaves the access time alone; only the modification time is set, and FileAge must
    // report it in the DOS packing.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1797303847, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file_.c_str(), times, 0), 0);
    EXPECT_EQ(qb::FileAge(file_), qb::DosDateTime(1797303847));
    EXPECT_FALSE(qb::FileAge(dir_ + "/missing"));
    // A folder has no file age, same as a missing path.
    EXPECT_FALSE(qb::FileAge(dir_));
}

} // namespace
