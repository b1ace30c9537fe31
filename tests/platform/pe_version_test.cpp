/*
 * Writes fixture images into a scratch file and checks that the fixed version info is read from
 * 32- and 64-bit images, and that malformed, damaged or truncated input gives no result. Each
 * damage case changes one byte of a good image, breaking one link of the chain from PE header
 * through section table and resource directories to the version block.
 */
#include "platform/pe_version.h"

#include "pe_fixture.h"
#include "scratch.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

class PeVersion : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(file_.path().empty()); }
    qbtest::ScratchFile file_{"pe"};
    // Refers to the path string inside file_, so it stays valid as long as the fixture does.
    const std::string& path_ = file_.path();
};

TEST_F(PeVersion, ReadsTheFixedInfoOf32And64BitImages) {
    for (bool pe64 : {false, true}) {
        SCOPED_TRACE(pe64 ? "PE32+" : "PE32");
        ASSERT_TRUE(qbtest::WritePeImage(path_, {1, 0, 1, 10}, pe64));
        auto info = qb::ReadFixedFileInfo(path_);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->signature, qb::kFixedFileInfoSignature);
        // {1, 0, 1, 10} packs as 0x00010000 and 0x0001000A.
        EXPECT_EQ(info->fileVersionMS, 0x00010000u);
        EXPECT_EQ(info->fileVersionLS, 0x0001000Au);
        EXPECT_EQ(info->fileType, 1u);
    }
}

TEST_F(PeVersion, NoResultWithoutAWellFormedVersionResource) {
    ASSERT_TRUE(qbtest::WritePeImage(path_, {1, 0, 0, 0}, false, false));
    EXPECT_FALSE(qb::ReadFixedFileInfo(path_));
    ASSERT_TRUE(qbtest::WriteFileBytes(path_, {'M', 'Z', 'x'}));
    EXPECT_FALSE(qb::ReadFixedFileInfo(path_));
    EXPECT_FALSE(qb::ReadFixedFileInfo("/nonexistent/QB.exe"));
    // A folder opens but is no image.
    EXPECT_FALSE(qb::ReadFixedFileInfo("/tmp")); // a folder

    const std::vector<uint8_t> good = qbtest::MakePeImage({1, 0, 1, 0});
    const size_t block = qbtest::kPeSectionFileOffset + qbtest::kPeVersionBlockOffset;
    struct Damage {
        const char* what;
        size_t at;
        uint8_t value;
    };
    // 0x58 is the optional header's magic, 0x58 + 224 + 23 the top byte of the raw offset, +14 the
    // type entry count, +22 a high byte of the first type entry's offset, +0x48 + 7 the top byte
    // of the data size, block + 2 the value length.
    const Damage damages[] = {
        {"PE signature", 0x40, 'X'},
        {"optional header magic", 0x58, 0x07},
        {"section raw offset far away", 0x58 + 224 + 23, 0x7F},
        {"type directory entry count", qbtest::kPeSectionFileOffset + 14, 0xFF},
        {"name entry points past the section", qbtest::kPeSectionFileOffset + 22, 0x7F},
        {"data entry size", qbtest::kPeSectionFileOffset + 0x48 + 7, 0x10},
        {"version key", block + 6, 'W'},
        {"fixed info signature", block + 40, 0},
        {"value length", block + 2, 8},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> bytes = good;
        bytes[d.at] = d.value;
        ASSERT_TRUE(qbtest::WriteFileBytes(path_, bytes));
        EXPECT_FALSE(qb::ReadFixedFileInfo(path_)) << d.what;
    }
    // Every truncation of a good image is refused without reading past its end.
    for (size_t size = 0; size < good.size(); size += 7) {
        ASSERT_TRUE(
            qbtest::WriteFileBytes(path_, std::vector<uint8_t>(good.begin(), good.begin() + size)));
        auto info = qb::ReadFixedFileInfo(path_);
        // Cutting in steps of 7 touches most fields; only cuts before the version block ends must
        // fail, longer ones keep the whole block.
        EXPECT_FALSE(info && size < block + 92) << "truncated at " << size;
    }
}

} // namespace
