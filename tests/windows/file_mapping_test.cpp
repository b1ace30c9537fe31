/*
 * Tests qb::FileMapping, whose named mappings live as files in the "mappings" folder of the
 * runtime dir. Each test creates mappings by name, opens them again by name, and maps views of
 * them. The tests check sizes and file permissions, that bytes written through one view show up in
 * another, and that the name disappears once the mapping objects of a scope are destroyed. They
 * also check that bad names, missing names, zero-size mappings and a symlink planted at a name are
 * refused. SetUp switches to a fresh runtime dir before every test, so names never collide between
 * tests.
 */
#include "platform/file_mapping.h"
#include "test_runtime_dir.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class FileMappingTest : public ::testing::Test {
protected:
    // UseTemporaryRuntimeDir returns the dir it switched to, and PathOf builds on-disk paths from
    // it, e.g. "short-lived" gives dir_ + "/mappings/short-lived".
    void SetUp() override { dir_ = qbtest::UseTemporaryRuntimeDir(); }
    std::string PathOf(const std::string& name) const { return dir_ + "/mappings/" + name; }
    std::string dir_;
};

TEST_F(FileMappingTest, CreatedMappingIsSharedWithOpenedOne) {
    std::string error;
    qb::FileMapping created = qb::FileMapping::Create("dIDEdavir PlugInCall", 8192, &error);
    ASSERT_TRUE(created) << error;
    EXPECT_EQ(created.size(), 8192u);
    struct stat st {};
    ASSERT_EQ(stat(PathOf("dIDEdavir PlugInCall").c_str(), &st), 0);
    // Only the permission bits are compared: 0600 gives the owner read and write and gives group
    // and others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    qb::MappedView writer = created.Map(&error);
    ASSERT_TRUE(writer) << error;
    EXPECT_EQ(writer.size(), 8192u);
    EXPECT_EQ(writer.data()[8191], 0); // new bytes read as zero

    qb::FileMapping opened = qb::FileMapping::Open("dIDEdavir PlugInCall", &error);
    ASSERT_TRUE(opened) << error;
    EXPECT_EQ(opened.size(), 8192u);
    qb::MappedView reader = opened.Map(&error);
    ASSERT_TRUE(reader) << error;
    // Six bytes are copied so the terminating NUL goes too, which lets EXPECT_STREQ read a whole
    // string through the other view.
    std::memcpy(writer.data() + 100, "hello", 6);
    EXPECT_STREQ(reinterpret_cast<const char*>(reader.data() + 100), "hello");
    // Writes flow the other way as well, from reader to writer, so both views share the same
    // bytes.
    reader.data()[5000] = 0x5A;
    EXPECT_EQ(writer.data()[5000], 0x5A);
}

TEST_F(FileMappingTest, CreatorRemovesNameButViewsStayValid) {
    std::string error;
    // Declared outside the block so the view outlives both FileMapping objects.
    qb::MappedView view;
    {
        qb::FileMapping created = qb::FileMapping::Create("short-lived", 4096, &error);
        ASSERT_TRUE(created) << error;
        qb::FileMapping opened = qb::FileMapping::Open("short-lived", &error);
        ASSERT_TRUE(opened);
        view = opened.Map(&error);
        ASSERT_TRUE(view);
    }
    struct stat st {};
    // stat failing shows the file was unlinked when the block ended, even though a view of it is
    // still mapped.
    EXPECT_NE(stat(PathOf("short-lived").c_str(), &st), 0);
    EXPECT_FALSE(qb::FileMapping::Open("short-lived", &error));
    view.data()[4095] = 1; // still mapped: no fault
    EXPECT_EQ(view.data()[4095], 1);
}

TEST_F(FileMappingTest, CreateOverExistingTakesTheNewSize) {
    std::string error;
    qb::FileMapping first = qb::FileMapping::Create("resized", 100, &error);
    ASSERT_TRUE(first);
    // 3 * 4096 = 12288 bytes replaces the first mapping's 100, and Open reports the new size;
    // creating over an existing name therefore succeeds instead of failing.
    qb::FileMapping second = qb::FileMapping::Create("resized", 3 * 4096, &error);
    ASSERT_TRUE(second) << error;
    EXPECT_EQ(qb::FileMapping::Open("resized", &error).size(), 3u * 4096);
}

TEST_F(FileMappingTest, RefusesBadNamesMissingMappingsAndEmptyViews) {
    std::string error;
    // Each name is empty, refers to a directory, or holds a slash, so none names a single file
    // inside the mappings folder.
    for (const char* name : {"", ".", "..", "a/b", "../escape"}) {
        EXPECT_FALSE(qb::FileMapping::Create(name, 10, &error)) << name;
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(qb::FileMapping::Open(name, &error)) << name;
    }
    // Cleared so that the check at 79 proves Open on a missing name writes its own message.
    error.clear();
    EXPECT_FALSE(qb::FileMapping::Open("never-created", &error));
    EXPECT_FALSE(error.empty());

    // A zero-size mapping can be created but not mapped, and a default-constructed FileMapping has
    // size 0 and refuses Map.
    qb::FileMapping empty = qb::FileMapping::Create("empty", 0, &error);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty.Map(&error));
    qb::FileMapping closed;
    EXPECT_EQ(closed.size(), 0u);
    EXPECT_FALSE(closed.Map(&error));
}

TEST_F(FileMappingTest, RefusesSymlinkPlantedAtTheName) {
    std::string error;
    ASSERT_TRUE(qb::FileMapping::Create("probe", 10, &error)); // makes the mappings folder
    std::string target = dir_ + "/elsewhere";
    ASSERT_EQ(symlink(target.c_str(), PathOf("planted").c_str()), 0);
    EXPECT_FALSE(qb::FileMapping::Create("planted", 10, &error));
    EXPECT_FALSE(qb::FileMapping::Open("planted", &error));
    struct stat st {};
    EXPECT_NE(stat(target.c_str(), &st), 0); // nothing created through the link
}

} // namespace
