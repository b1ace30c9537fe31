/*
 * Tests qb::TempFile and TempDirectory. Files are created as "<dir>/<prefix>" plus six characters,
 * with mode 0600, and removed on destruction unless Release was called. TempDirectory follows
 * $TMPDIR and falls back to /tmp when it is unset or empty. TempDirEnv points $TMPDIR at a new
 * folder for each test and removes that folder afterwards.
 */
#include "platform/temp_file.h"

#include "scratch.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string newFolder() {
    char pattern[] = "/tmp/qb-tempdir-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? made : "";
}

// Points $TMPDIR at a fresh folder for one test.
class TempDirEnv {
public:
    // dir_ is declared before tmpdir_, so the folder is made before the variable is set to it.
    TempDirEnv() : dir_(newFolder()), tmpdir_("TMPDIR", dir_.c_str()) {}
    // rmdir removes only an empty folder, so every file a test makes there must be gone by then.
    ~TempDirEnv() { ::rmdir(dir_.c_str()); }
    const std::string& dir() const { return dir_; }
    void setTmpdir(const char* value) { tmpdir_.set(value); }

private:
    std::string dir_;
    qbtest::ScopedEnv tmpdir_;
};

TEST(TempFile, CreatesInTmpdirWithPrefixAndDeletesWhenDone) {
    TempDirEnv env;
    EXPECT_EQ(qb::TempDirectory(), env.dir());
    std::string path;
    {
        auto file = qb::TempFile::Create("qbt");
        ASSERT_TRUE(file);
        path = file->path();
        EXPECT_EQ(path.rfind(env.dir() + "/qbt", 0), 0u) << path;
        // The folder, a slash, the 3-character prefix "qbt" and six more characters.
        EXPECT_EQ(path.size(), env.dir().size() + 1 + 3 + 6);
        ASSERT_GE(file->fd(), 0);
        EXPECT_EQ(::write(file->fd(), "abc", 3), 3);
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // Readable and writable only by the owner.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 3);

        auto second = qb::TempFile::Create("qbt");
        ASSERT_TRUE(second);
        EXPECT_NE(second->path(), path);
        // The moved-from object must not remove the file; the moved-to one removes it at scope
        // end.
        qb::TempFile moved = std::move(*second);
        EXPECT_TRUE(exists(moved.path()));
    }
    EXPECT_FALSE(exists(path));
}

TEST(TempFile, ReleasedFileStays) {
    TempDirEnv env;
    auto file = qb::TempFile::Create("keep");
    ASSERT_TRUE(file);
    // Release returns the path and leaves the object without a descriptor; the file then outlives
    // the object.
    std::string path = file->Release();
    EXPECT_EQ(file->fd(), -1);
    file.reset();
    EXPECT_TRUE(exists(path));
    ::unlink(path.c_str());
}

TEST(TempFile, DefaultFolderAndRefusals) {
    TempDirEnv env;
    env.setTmpdir(nullptr);
    EXPECT_EQ(qb::TempDirectory(), "/tmp");
    env.setTmpdir("");
    EXPECT_EQ(qb::TempDirectory(), "/tmp");
    // A prefix that names a path outside the folder is refused.
    EXPECT_FALSE(qb::TempFile::Create("../escape"));
    EXPECT_FALSE(qb::TempFile::Create("x", "/nonexistent-folder"));
    // A trailing slash on an explicit folder does not double the separator, or the prefix check
    // below would fail.
    auto explicitDir = qb::TempFile::Create("x", env.dir() + "/");
    ASSERT_TRUE(explicitDir);
    EXPECT_EQ(explicitDir->path().rfind(env.dir() + "/x", 0), 0u);
}

} // namespace
