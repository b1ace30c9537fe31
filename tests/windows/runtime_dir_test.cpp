#include "platform/runtime_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Sets or clears an environment variable for one test, then puts it back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class RuntimeDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qb-rtdir-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
    }
    void TearDown() override {
        qb::SetRuntimeDir("");
        std::error_code ignored;
        fs::remove_all(base_, ignored);
    }
    std::string base_;
};

TEST_F(RuntimeDirTest, ChoosesSettingThenEnvironmentThenDefaults) {
    const std::string uidDir = "/tmp/quillboard-" + std::to_string(geteuid());
    struct Case {
        const char* setting;
        const char* qbEnv;
        const char* xdgEnv;
        std::string expected;
    } cases[] = {
        {"/a/explicit", "/b/env", "/c/xdg", "/a/explicit"},
        {"", "/b/env", "/c/xdg", "/b/env"},
        {"", nullptr, "/c/xdg", "/c/xdg/quillboard"},
        {"", "", "", uidDir},
        {"", nullptr, nullptr, uidDir},
    };
    for (const Case& c : cases) {
        ScopedEnv qb("QB_RUNTIME_DIR", c.qbEnv);
        ScopedEnv xdg("XDG_RUNTIME_DIR", c.xdgEnv);
        qb::SetRuntimeDir(c.setting);
        EXPECT_EQ(qb::RuntimeDirCandidate(), c.expected) << "setting " << c.setting;
    }
}

TEST_F(RuntimeDirTest, CreatesPrivateDirectoryAndTightensLooseOne) {
    std::string dir = base_ + "/rt";
    qb::SetRuntimeDir(dir);
    qb::RuntimeDirResult result = qb::EnsureRuntimeDir();
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.path, dir);
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    ASSERT_TRUE(qb::EnsureRuntimeDir().ok());
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    qb::RuntimeDirResult sub = qb::EnsureRuntimeSubdir("mappings");
    ASSERT_TRUE(sub.ok()) << sub.error;
    ASSERT_EQ(stat((dir + "/mappings").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(qb::EnsureRuntimeSubdir("../escape").ok());
    EXPECT_FALSE(qb::EnsureRuntimeSubdir("..").ok());
}

TEST_F(RuntimeDirTest, RefusesWhatIsNotOurOwnDirectory) {
    std::string file = base_ + "/file";
    std::string link = base_ + "/link";
    std::string missingParent = base_ + "/no/such/dir";
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    ASSERT_EQ(mkdir((base_ + "/real").c_str(), 0700), 0);
    ASSERT_EQ(symlink((base_ + "/real").c_str(), link.c_str()), 0);
    for (const std::string& path : {file, link, missingParent}) {
        qb::SetRuntimeDir(path);
        qb::RuntimeDirResult result = qb::EnsureRuntimeDir();
        EXPECT_FALSE(result.ok()) << path;
        EXPECT_TRUE(result.path.empty());
    }
}

TEST_F(RuntimeDirTest, RefusesDirectoryOfAnotherUser) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a directory away";
    std::string dir = base_ + "/foreign";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
    qb::SetRuntimeDir(dir);
    qb::RuntimeDirResult result = qb::EnsureRuntimeDir();
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error.find("another user"), std::string::npos) << result.error;
}

} // namespace
