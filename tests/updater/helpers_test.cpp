// The updater's helper routines: file versions, CopyIfNewer, the process check, number parsing.
#include "fake_installation.h"
#include "process_helpers.h"

#include "file_copy.h"
#include "process_check.h"
#include "update_error.h"
#include "version_check.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using qbtest::FakeInstallation;

TEST(UpdaterHelpers, FileVersionNumberText) {
    FakeInstallation fake({1, 0, 1, 10});
    EXPECT_EQ(qbupdate::FileVersionText(fake.install + "/QB.exe"), "1.0.1.10");
    qbtest::WritePeImage(fake.install + "/QB.exe", {65535, 2, 3, 4}, true);
    EXPECT_EQ(qbupdate::FileVersionText(fake.install + "/QB.exe"), "65535.2.3.4");
    EXPECT_EQ(qbupdate::FileVersionText(fake.install + "/QB.chm"), "");
    EXPECT_EQ(qbupdate::FileVersionText(fake.install + "/missing.exe"), "");
}

TEST(UpdaterHelpers, DecimalToIntAcceptsDecimalIntegersOnly) {
    // 2147483647 is the largest int and is accepted. 2147483648 overflows and throws, as do a lone
    // sign, fractions and trailing letters.
    const std::pair<const char*, int> good[] = {
        {"1010", 1010}, {"-5", -5}, {"+7", 7}, {"2147483647", 2147483647}};
    for (const auto& c : good)
        EXPECT_EQ(qbupdate::DecimalToInt(c.first), c.second) << c.first;
    for (const char* bad : {"", "1.0", "abc", "12a", "2147483648", "65535655356553565535", "-"})
        EXPECT_THROW(qbupdate::DecimalToInt(bad), qbupdate::UpdateError) << bad;
}

TEST(UpdaterHelpers, CopyIfNewerComparesDosAges) {
    FakeInstallation fake;
    const std::string source = fake.root + "/source.bin";
    const std::string target = fake.root + "/target.bin";
    // A zero time means that file is not written at all.
    struct Case {
        const char* what;
        time_t sourceTime; // 0: no source
        time_t targetTime; // 0: no target
        bool result;
        bool copied;
    };
    const time_t t = qbtest::kInstalledTime;
    // DOS times have two-second resolution. A source one second newer therefore counts as the same
    // age and is not copied, yet the call still returns true.
    const Case cases[] = {
        {"target missing", t, 0, true, true},        {"both missing", 0, 0, false, false},
        {"source missing", 0, t, false, false},      {"source newer", t + 10, t, true, true},
        {"same two seconds", t + 1, t, true, false}, {"target newer", t, t + 10, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are removed before each case so that earlier cases leave nothing behind.
        unlink(source.c_str());
        unlink(target.c_str());
        if (c.sourceTime)
            fake.WriteFile(source, "source", c.sourceTime);
        if (c.targetTime)
            fake.WriteFile(target, "target", c.targetTime);
        EXPECT_EQ(qbupdate::CopyIfNewer(source, target), c.result);
        qbtest::Snapshot files = fake.Take(fake.root);
        if (c.copied) {
            ASSERT_EQ(files.files.count("target.bin"), 1u);
            EXPECT_EQ(files.files.at("target.bin").content, "source");
            EXPECT_EQ(files.files.at("target.bin").mtime, c.sourceTime); // time kept
        } else if (c.targetTime) {
            EXPECT_EQ(files.files.at("target.bin").content, "target");
        } else {
            EXPECT_EQ(files.files.count("target.bin"), 0u);
        }
        // In every case, no temporary .qbupdate-new file may be left beside the target.
        EXPECT_EQ(files.files.count("target.bin.qbupdate-new"), 0u);
    }
}

TEST(UpdaterHelpers, ProcessCheckMatchesFileNamesInAnyCase) {
    // Whichever sleep binary exists is used as a process that stays alive while the check looks
    // for it.
    const std::string sleep = access("/usr/bin/sleep", X_OK) == 0 ? "/usr/bin/sleep" : "/bin/sleep";
    EXPECT_FALSE(qbupdate::IsProcessRunning("qb.exe"));
    // NamedProcess shows the process under a Windows-style path. The check matches only the last
    // component, in any case, so "qb" or a partial path does not match.
    qbtest::NamedProcess running(sleep, "Z:\\opt\\QB.Exe");
    ASSERT_GT(running.pid(), 0);
    EXPECT_TRUE(qbupdate::IsProcessRunning("qb.exe"));
    EXPECT_TRUE(qbupdate::IsProcessRunning("QB.EXE"));
    EXPECT_FALSE(qbupdate::IsProcessRunning("qb"));
    EXPECT_FALSE(qbupdate::IsProcessRunning("opt\\qb.exe"));
}

} // namespace
