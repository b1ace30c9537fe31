/*
 * Tests how the runtime dir is chosen and created. RuntimeDirCandidate takes the SetRuntimeDir
 * setting first, then QB_RUNTIME_DIR, then XDG_RUNTIME_DIR plus "/quillboard", then a per-user
 * /tmp default. EnsureRuntimeDir and EnsureRuntimeSubdir create missing dirs at 0700, and they
 * refuse existing paths that are open to others, owned by another user or not directories, leaving
 * those paths unchanged. Each test works in a fresh mkdtemp dir, and TearDown clears the setting
 * and removes that dir.
 */
#include "platform/runtime_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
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
    // The old value is copied into an optional so the destructor can tell "unset" from "set but
    // empty" and restore exactly one of the two.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        // A nullptr value unsets the variable while "" sets it empty; the table at 728 uses both.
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
    // Only the pointer is kept, so the caller's name must outlive the ScopedEnv; every caller here
    // passes a literal.
    const char* name_;
    std::optional<std::string> old_;
};

class RuntimeDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, hence the writable pattern.data().
        std::string pattern = (fs::temp_directory_path() / "qb-rtdir-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
    }
    void TearDown() override {
        // An empty setting means none, as the table's cases falling through to the environment
        // show, so the next test starts without a setting.
        qb::SetRuntimeDir("");
        std::error_code ignored;
        fs::remove_all(base_, ignored);
    }
    std::string base_;
};

TEST_F(RuntimeDirTest, ChoosesSettingThenEnvironmentThenDefaults) {
    // The final default is per user, e.g. /tmp/quillboard-1000 for euid 1000.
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
        // Declared inside the loop so each case's variables are restored at the end of its
        // iteration.
        ScopedEnv qb("QB_RUNTIME_DIR", c.qbEnv);
        ScopedEnv xdg("XDG_RUNTIME_DIR", c.xdgEnv);
        qb::SetRuntimeDir(c.setting);
        EXPECT_EQ(qb::RuntimeDirCandidate(), c.expected) << "setting " << c.setting;
    }
}

// lstat does not follow a symlink. 07777 keeps the setuid, setgid and sticky bits so 01777 can be
// told from 0777, and a missing path gives 0.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(RuntimeDirTest, CreatesOnlyNewDirectoriesAndNeverChangesAnExistingOne) {
    // A permissive umask must not leak into a directory we make.
    struct Umask {
        // With umask 0 the modes passed to mkdir below take effect exactly, and a 0700 dir made by
        // EnsureRuntimeDir cannot come from the umask; the destructor puts the old mask back.
        mode_t old = umask(0);
        ~Umask() { umask(old); }
    } permissive;
    // Giving a path to another owner works only as root, so the "foreign" case runs only then.
    const bool root = geteuid() == 0;
    struct Case {
        const char* name;
        // Makes the path; returns false to skip the case here.
        std::function<bool(const std::string&)> make;
        bool accepted;
        mode_t modeAfter;    // the mode the path has afterwards (0: not checked)
        const char* because; // part of the refusal's text
    } cases[] = {
        {"new", [](const std::string&) { return true; }, true, 0700, ""},
        {"ours0700", [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0; }, true, 0700,
         ""},
        {"shared1777",
         [](const std::string& p) {
             // chmod sets the sticky mode 01777 explicitly after mkdir.
             return mkdir(p.c_str(), 0) == 0 && chmod(p.c_str(), 01777) == 0;
         },
         false, 01777, "open to other users (mode 1777)"},
        {"ours0755", [](const std::string& p) { return mkdir(p.c_str(), 0755) == 0; }, false, 0755,
         "open to other users"},
        {"group0770", [](const std::string& p) { return mkdir(p.c_str(), 0770) == 0; }, false, 0770,
         "open to other users"},
        {"foreign",
         [root](const std::string& p) {
             // chown to id 65534, which is not root's id 0, makes the dir belong to another user.
             return root && mkdir(p.c_str(), 0700) == 0 && chown(p.c_str(), 65534, 65534) == 0;
         },
         false, 0700, "belongs to another user"},
        {"symlink",
         [this](const std::string& p) {
             return mkdir((base_ + "/target").c_str(), 0700) == 0 &&
                    symlink((base_ + "/target").c_str(), p.c_str()) == 0;
         },
         false, 0, "not a directory"},
        {"file",
         [](const std::string& p) {
             FILE* f = std::fopen(p.c_str(), "w");
             return f && std::fclose(f) == 0;
         },
         false, 0, "not a directory"},
        {"no/such/parent", [](const std::string&) { return true; }, false, 0, "No such file"},
    };
    for (const Case& c : cases) {
        std::string path = base_ + "/" + c.name;
        if (!c.make(path)) {
            // A failed setup is skipped, except that running as root, only "foreign" may fail.
            ASSERT_FALSE(root && std::string(c.name) != "foreign") << c.name;
            continue;
        }
        qb::SetRuntimeDir(path);
        qb::RuntimeDirResult result = qb::EnsureRuntimeDir();
        EXPECT_EQ(result.ok(), c.accepted) << c.name << ": " << result.error;
        if (c.accepted) {
            EXPECT_EQ(result.path, path);
        } else {
            // A refusal returns no path, and its error names both the path and the reason.
            EXPECT_TRUE(result.path.empty()) << c.name;
            EXPECT_NE(result.error.find(path), std::string::npos) << result.error;
            EXPECT_NE(result.error.find(c.because), std::string::npos) << result.error;
        }
        // A modeAfter of 0 skips the check: symlink, file and missing path have no mode to keep.
        if (c.modeAfter) {
            EXPECT_EQ(ModeOf(path), c.modeAfter) << c.name;
        }
    }
    EXPECT_EQ(ModeOf(base_ + "/target"), 0700u); // the symlink's target was left alone
}

// EnsureRuntimeSubdir also creates the missing runtime dir, both at 0700, and refuses names that
// escape it. An existing subdir opened to 0755 is refused and left as it is.
TEST_F(RuntimeDirTest, SubdirectoriesFollowTheSameRules) {
    std::string dir = base_ + "/rt";
    qb::SetRuntimeDir(dir);
    qb::RuntimeDirResult sub = qb::EnsureRuntimeSubdir("mappings");
    ASSERT_TRUE(sub.ok()) << sub.error;
    EXPECT_EQ(ModeOf(dir), 0700u);
    EXPECT_EQ(ModeOf(dir + "/mappings"), 0700u);
    EXPECT_FALSE(qb::EnsureRuntimeSubdir("../escape").ok());
    EXPECT_FALSE(qb::EnsureRuntimeSubdir("..").ok());

    ASSERT_EQ(chmod((dir + "/mappings").c_str(), 0755), 0);
    qb::RuntimeDirResult loose = qb::EnsureRuntimeSubdir("mappings");
    EXPECT_FALSE(loose.ok());
    EXPECT_NE(loose.error.find(dir + "/mappings"), std::string::npos) << loose.error;
    EXPECT_EQ(ModeOf(dir + "/mappings"), 0755u);
}

} // namespace
