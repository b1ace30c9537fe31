// The update procedure over fake installations: every check that ends the run, and the copy step
// with its success, its kept files and its complete rollback.
#include "fake_installation.h"
#include "process_helpers.h"

#include "copy_transaction.h"
#include "messages.h"
#include "update_procedure.h"

#include "platform/file_attributes.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using qbtest::FakeInstallation;
using qbtest::MessageText;
using qbtest::RunResult;

// Must equal the title from the message table in its default language, as the first test checks.
const char* kTitle = "SLQB 100->101 アップデート";

// The fake run records each message box as "box:" followed by its text.
std::string box(uint32_t id) {
    return "box:" + MessageText(id);
}

// The second line of a box: the text of `id` naming `subject`.
std::string detail(uint32_t id, const std::string& subject) {
    // Only the first "%s" is replaced; a text without one would make find return npos and replace
    // throw.
    std::string text = MessageText(id);
    return text.replace(text.find("%s"), 2, subject);
}

// The events with each box cut to its first line (the outcome, without what it is about).
std::vector<std::string> headings(const std::vector<std::string>& events) {
    // An event without a newline is kept whole, because find returns npos and substr then takes
    // everything.
    std::vector<std::string> firstLines;
    for (const std::string& event : events)
        firstLines.push_back(event.substr(0, event.find('\n')));
    return firstLines;
}

// A run that ended with one message, exit code 1 for a failed update and 2 for a refusal, and
// left the installation as it was. `detail`, when given, is the box's second line.
void ExpectStoppedWith(const FakeInstallation& fake, uint32_t id, const std::string& detail = "") {
    // Snapshots are taken before the run so any change made by it shows. The exit code is 1 only
    // for kMsgUpdateFailed and 2 for every other stop; exactly one box and one beep are allowed.
    const qbtest::Snapshot before = fake.Installed();
    const std::set<std::string> rootBefore = fake.RootEntries();
    const RunResult result = fake.Run();
    EXPECT_EQ(result.exitCode, id == qbupdate::kMsgUpdateFailed ? 1 : 2);
    EXPECT_EQ(result.title, kTitle);
    EXPECT_EQ(headings(result.events), std::vector<std::string>{box(id)});
    if (!detail.empty()) {
        // With a detail, the single event must be the heading, a newline and that detail, nothing
        // more.
        EXPECT_EQ(result.events, std::vector<std::string>{box(id) + "\n" + detail});
    }
    EXPECT_TRUE(result.captionsMatchTitle);
    EXPECT_EQ(result.beeps, 1);
    EXPECT_TRUE(fake.Installed() == before) << "the installation changed";
    EXPECT_EQ(fake.RootEntries(), rootBefore) << "something was left beside the installation";
}

bool xattrsWork(const std::string& path) {
    // Probes for user extended attributes, which file attributes such as hidden are kept in; the
    // probe fails on file systems without them.
    return setxattr(path.c_str(), "user.qbprobe", "1", 1, 0) == 0;
}

TEST(UpdateProcedure, TheMessageTableHoldsTheTextsAsGiven) {
    EXPECT_EQ(MessageText(qbupdate::kMsgTitle), kTitle);
    EXPECT_EQ(MessageText(qbupdate::kMsgUpdateSucceeded), "アップデートは正常に終了しました。");
    EXPECT_EQ(
        MessageText(qbupdate::kMsgProductRunning),
        "Sheetline Quill Board が起動しています。終了させてからアップデートを行ってください。");
    // An id with no entry in the table gives an empty string.
    EXPECT_EQ(MessageText(65331), "");
}

TEST(UpdateProcedure, MessagesInTheUsersLanguageNameWhatTheyAreAbout) {
    FakeInstallation fake;
    // Without the registry file the run stops at once, so the message is the same in either
    // language.
    unlink(fake.registry.c_str());
    struct Case {
        uint16_t language;
        const char* text;
    };
    const Case cases[] = {
        {qb::kLangEnglish, "The application is not installed correctly. Please install it again."
                           "\nThe registry file %s does not exist."},
        {qb::kLangJapanese, "アプリケーションが正常にインストールされていません。再インストールして"
                            "下さい。\nレジストリファイル %s がありません。"},
    };
    for (const Case& c : cases) {
        std::string expected = c.text;
        // The registry path is put into the template the same way the program fills it.
        expected.replace(expected.find("%s"), 2, fake.registry);
        // Run takes the user's language here; the title must come from the same language.
        RunResult result = fake.Run(c.language);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.events, std::vector<std::string>{"box:" + expected});
        EXPECT_EQ(result.title, MessageText(qbupdate::kMsgTitle, c.language));
    }
    EXPECT_EQ(MessageText(qbupdate::kMsgTitle, qb::kLangEnglish), "SLQB 100->101 Update");
}

TEST(UpdateProcedure, InstallationThatCannotBeFoundOrIsIncomplete) {
    using qbupdate::kMsgNotInstalled;
    struct Case {
        const char* what;
        void (*prepare)(const FakeInstallation&);
        uint32_t detail;
        std::string (*subject)(const FakeInstallation&);
    };
    // A lambda with no captures, so it converts to the plain function pointer that `Case` holds.
    auto registry = [](const FakeInstallation& f) { return f.registry; };
    const Case cases[] = {
        {"no registry file", [](const FakeInstallation& f) { unlink(f.registry.c_str()); },
         qbupdate::kMsgNoRegistry, registry},
        {"not a registry file", [](const FakeInstallation& f) { f.WriteRegistry("[x]\n"); },
         qbupdate::kMsgRegistryUnreadable, registry},
        {"no product key",
         [](const FakeInstallation& f) {
             // The key and the value are two separate failures; both expect the same message
             // naming the registry file.
             f.WriteRegistry("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Korv]\n");
         },
         qbupdate::kMsgNoInstallFolderEntry, registry},
        {"value absent",
         [](const FakeInstallation& f) {
             f.WriteRegistry("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Korv\\"
                             "SheetlineQuillboard]\n\"Other\"=\"x\"\n");
         },
         qbupdate::kMsgNoInstallFolderEntry, registry},
        {"folder gone", [](const FakeInstallation& f) { f.RegistryWithFolder(f.root + "/gone"); },
         qbupdate::kMsgNoInstallFolder, [](const FakeInstallation& f) { return f.root + "/gone"; }},
        {"a required file missing",
         [](const FakeInstallation& f) {
             unlink((f.install + "/AcroPlugin/Acrobat/5x/qbsupport.Api").c_str());
         },
         qbupdate::kMsgFileMissing,
         [](const FakeInstallation& f) {
             return f.install + "/AcroPlugin/Acrobat/5x/qbsupport.Api";
         }},
        {"the read-me missing",
         [](const FakeInstallation& f) {
             unlink((f.install + "/はじめにお読み下さい.txt").c_str());
         },
         qbupdate::kMsgFileMissing,
         [](const FakeInstallation& f) { return f.install + "/はじめにお読み下さい.txt"; }},
    };
    // Each case starts from a complete installation and breaks exactly one thing before the run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeInstallation fake;
        c.prepare(fake);
        ExpectStoppedWith(fake, kMsgNotInstalled, detail(c.detail, c.subject(fake)));
    }
}

TEST(UpdateProcedure, OnlyReleasesUpTo101AreUpdated) {
    struct Case {
        qbtest::PeVersion version;
        bool pe64;
        bool updated;
    };
    const Case cases[] = {
        {{1, 0, 0, 0}, false, true},  {{1, 0, 1, 0}, false, true},  {{1, 0, 1, 0}, true, true},
        {{1, 0, 2, 0}, false, false}, {{1, 1, 0, 0}, false, false}, {{1, 0, 0, 10}, false, false},
        {{1, 0, 0, 10}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version.major) + "." + std::to_string(c.version.minor) + "." +
                     std::to_string(c.version.release) + "." + std::to_string(c.version.build) +
                     (c.pe64 ? " 64-bit" : " 32-bit"));
        // The fixture is built for this version, and QB.exe is then rewritten with the version and
        // bitness under test.
        FakeInstallation fake(c.version);
        qbtest::WritePeImage(fake.install + "/QB.exe", c.version, c.pe64);
        if (!c.updated) {
            ExpectStoppedWith(fake, qbupdate::kMsgNewerInstalled);
            continue;
        }
        RunResult result = fake.Run();
        EXPECT_EQ(result.exitCode, 0);
        ASSERT_FALSE(result.events.empty());
        EXPECT_EQ(headings(result.events).back(), box(qbupdate::kMsgUpdateSucceeded));
    }
}

TEST(UpdateProcedure, ProgramWithoutVersionInformationIsNamed) {
    FakeInstallation fake;
    // The third argument is the 32-bit choice, the fourth drops the version resource.
    qbtest::WritePeImage(fake.install + "/QB.exe", {1, 0, 0, 0}, false, /*withVersion=*/false);
    ExpectStoppedWith(fake, qbupdate::kMsgNotInstalled,
                      detail(qbupdate::kMsgNoVersion, fake.install + "/QB.exe"));
}

TEST(UpdateProcedure, RequiredFileInUseOrHiddenStopsTheUpdate) {
    {
        SCOPED_TRACE("held open by another process");
        FakeInstallation fake;
        // The file must really be held before the run, or the case proves nothing.
        qbtest::FileHolder holder(fake.install + "/AcroPlugin/Plexi.dll");
        ASSERT_TRUE(holder.holding());
        ExpectStoppedWith(fake, qbupdate::kMsgFilesInUse);
    }
    {
        SCOPED_TRACE("read-only, so it does not open for writing");
        FakeInstallation fake;
        // Mode 0444 keeps the test user from opening the file for writing, which the program
        // counts as in use.
        ASSERT_EQ(chmod((fake.install + "/AcroPlugin/Acrobat/4x/qbsupport.Api").c_str(), 0444), 0);
        ExpectStoppedWith(fake, qbupdate::kMsgFilesInUse);
    }
    FakeInstallation probe;
    // Only the hidden cases below are skipped; the two above have already run.
    if (!xattrsWork(probe.install + "/QB.chm"))
        GTEST_SKIP() << "no user extended attributes here";
    {
        SCOPED_TRACE("hidden");
        FakeInstallation fake;
        ASSERT_TRUE(qb::SetFileAttributes(fake.install + "/QB.chm",
                                          qb::FILE_ATTRIBUTE_HIDDEN | qb::FILE_ATTRIBUTE_ARCHIVE));
        ExpectStoppedWith(fake, qbupdate::kMsgFilesInUse);
    }
    {
        SCOPED_TRACE("attributes that cannot be read count as hidden");
        FakeInstallation fake;
        const std::string path = fake.install + "/kSupport.dll";
        // "junk" is not a valid attribute value; an unreadable value must count as hidden.
        ASSERT_EQ(setxattr(path.c_str(), "user.DOSATTRIB", "junk", 4, 0), 0);
        ExpectStoppedWith(fake, qbupdate::kMsgFilesInUse);
    }
}

TEST(UpdateProcedure, RunningProductUnderAnyLetterCaseStopsTheUpdate) {
    // Two usual places for sleep are tried.
    const std::string sleep = access("/usr/bin/sleep", X_OK) == 0 ? "/usr/bin/sleep" : "/bin/sleep";
    {
        SCOPED_TRACE("run under a compatibility layer");
        FakeInstallation fake;
        // The process runs sleep under a Windows-style name whose letter case differs from QB.exe.
        qbtest::NamedProcess running(sleep, "C:\\Program Files\\Sheetline\\qB.ExE");
        ASSERT_GT(running.pid(), 0);
        ExpectStoppedWith(fake, qbupdate::kMsgProductRunning);
    }
    {
        SCOPED_TRACE("a program file named QB.EXE in another folder");
        FakeInstallation fake;
        // The executable's own file name matches in another case and another folder, while the
        // process name does not.
        const std::string copy = fake.root + "/elsewhere/QB.EXE";
        std::filesystem::create_directories(fake.root + "/elsewhere");
        std::filesystem::copy_file(sleep, copy);
        qbtest::NamedProcess running(copy, "sleeper");
        ASSERT_GT(running.pid(), 0);
        const qbtest::Snapshot before = fake.Installed();
        // Only the heading is checked here, and that nothing changed; exit code and beep are not.
        RunResult result = fake.Run();
        EXPECT_EQ(headings(result.events),
                  std::vector<std::string>{box(qbupdate::kMsgProductRunning)});
        EXPECT_TRUE(fake.Installed() == before);
    }
}

TEST(UpdateProcedure, SuccessfulUpdateCopiesNewerFilesAndOpensTheReadmeFirst) {
    FakeInstallation fake;
    // A target newer than the package's copy stays; one within the same two seconds too.
    fake.WriteFile(fake.install + "/QB.chm", "customer's newer help", qbtest::kPackageTime + 3600);
    fake.WriteFile(fake.install + "/Plexi.dll", "same age", qbtest::kPackageTime + 1);
    const qbtest::Snapshot before = fake.Installed();

    RunResult result = fake.Run();
    EXPECT_EQ(result.exitCode, 0);
    const std::string readme = fake.install + "/はじめにお読み下さい.txt";
    // The read-me is opened before the success box, and the box names the install folder with a
    // trailing slash.
    EXPECT_EQ(result.events, (std::vector<std::string>{
                                 "open:" + readme,
                                 "box:" + qbtest::MessageWithDetail(qbupdate::kMsgUpdateSucceeded,
                                                                    qbupdate::kMsgInstallFolder,
                                                                    fake.install + "/")}));
    EXPECT_TRUE(result.captionsMatchTitle);

    const qbtest::Snapshot after = fake.Installed();
    const qbtest::Snapshot package = fake.Take(fake.package);
    for (const std::string& file : FakeInstallation::CopyList()) {
        SCOPED_TRACE(file);
        ASSERT_EQ(after.files.count(file), 1u);
        // Only the two newer files keep their installed content; every other listed file must
        // equal the package copy.
        if (file == "QB.chm" || file == "Plexi.dll")
            EXPECT_TRUE(after.files.at(file) == before.files.at(file));
        else
            EXPECT_TRUE(after.files.at(file) == package.files.at(file));
    }
    EXPECT_EQ(after.folders.count("AcroPlugin/Acrobat/6x"), 1u);
    EXPECT_EQ(after.files.count("picbind.dll"), 0u);
    EXPECT_EQ(after.files.count("kPdfCore.dll"), 0u);
    // Files not in the copy list, and not obsolete, are left untouched.
    for (const char* kept : {"QB.exe", "slqSupport.dll", "kSupport.dll"})
        EXPECT_TRUE(after.files.at(kept) == before.files.at(kept)) << kept;
    // Two obsolete files were removed and one new file was added, the 6x plug-in.
    EXPECT_EQ(after.files.size(), before.files.size() - 2 + 1);
    // No backup folder or partial copy is left beside the installation after success.
    EXPECT_EQ(fake.RootEntries(),
              (std::set<std::string>{"Sheetline QuillBoard", "package", "system.reg"}));

    // A second run finds everything up to date and changes nothing.
    result = fake.Run();
    EXPECT_EQ(headings(result.events).back(), box(qbupdate::kMsgUpdateSucceeded));
    // The second run leaves the installation exactly as the first run left it.
    EXPECT_TRUE(fake.Installed() == after);
}

TEST(UpdateProcedure, ObsoleteFileThatCannotBeDeletedLeavesTheInstallationAsItWas) {
    FakeInstallation fake;
    // With picbind.dll made read-only, the test expects the run to report failure with exit code 1
    // and leave the installation unchanged.
    ASSERT_EQ(chmod((fake.install + "/picbind.dll").c_str(), 0444), 0);
    ExpectStoppedWith(fake, qbupdate::kMsgUpdateFailed);
}

TEST(UpdateProcedure, LateFailureRestoresEveryKeptFileAndRemovesNewOnes) {
    struct Case {
        const char* what;
        void (*prepare)(const FakeInstallation&);
    };
    const Case cases[] = {
        {"last package file missing",
         [](const FakeInstallation& f) {
             // The file to be copied last is missing, so the run fails after the earlier copies
             // were made.
             unlink((f.package + "/AcroPlugin/Acrobat/5x/qbsupport.Api").c_str());
         }},
        {"a read-only target",
         [](const FakeInstallation& f) {
             // The 6x plug-in now exists but is read-only, so replacing it fails midway.
             const std::string path = f.install + "/AcroPlugin/Acrobat/6x/qbsupport.Api";
             f.WriteFile(path, "old 6x plug-in", qbtest::kInstalledTime);
             chmod(path.c_str(), 0444);
         }},
        {"a package file that cannot be read",
         [](const FakeInstallation& f) {
             const std::string path = f.package + "/AcroPlugin/Plexi.dll";
             unlink(path.c_str());
             // The folder gets the package time so it is picked as newer, yet it cannot be read as
             // a file.
             mkdir(path.c_str(), 0755); // newer "file" that is a folder
             struct timespec times[2] = {{qbtest::kPackageTime, 0}, {qbtest::kPackageTime, 0}};
             utimensat(AT_FDCWD, path.c_str(), times, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeInstallation fake;
        c.prepare(fake);
        // After each late failure, removed files must be back and newly copied files gone.
        ExpectStoppedWith(fake, qbupdate::kMsgUpdateFailed);
    }
}

// Names of our leftovers anywhere below `folder`: backup folders and partial copies.
std::vector<std::string> leftovers(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // A name must be longer than the 13-character suffix, so a bare ".qbupdate-new" is not
        // counted. Results are relative to `folder`.
        if (name.rfind(".qbupdate-backup-", 0) == 0 ||
            (name.size() > 13 && name.compare(name.size() - 13, 13, ".qbupdate-new") == 0))
            found.push_back(std::filesystem::relative(entry.path(), folder).string());
    }
    return found;
}

// An update run in a child process that the system kills in the middle of writing the copy of
// `bigFile` (a file size limit below that file's size), as a kill -9 would.
void runThatDiesCopying(const FakeInstallation& fake, const std::string& bigFile) {
    // 256 KiB is far above the 16 KiB limit set below, so copying this file is what kills the run.
    fake.WriteFile(fake.package + "/" + bigFile, std::string(256 * 1024, 'x'),
                   qbtest::kPackageTime);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A write past the limit raises SIGXFSZ, whose default action ends the process. The core
        // limit of 0 keeps that from leaving a core file in the fixture.
        const rlimit small = {16 * 1024, 16 * 1024}, none = {0, 0};
        setrlimit(RLIMIT_FSIZE, &small);
        setrlimit(RLIMIT_CORE, &none);
        signal(SIGXFSZ, SIG_DFL);
        // Runs the procedure in the child with a callback that ignores its argument; `_exit` is
        // reached only if the run survived.
        qbupdate::RunUpdate({fake.registry, fake.package + "/", [](const std::string&) {}});
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Any other end, including a normal exit, means the kill happened at the wrong point and the
    // case is invalid.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the run did not die";
}

TEST(UpdateProcedure, RunThatDiedIsUndoneBeforeAnythingElse) {
    const std::string sleep = access("/usr/bin/sleep", X_OK) == 0 ? "/usr/bin/sleep" : "/bin/sleep";
    struct Case {
        const char* what;
        void (*dieOrLeave)(const FakeInstallation&);
        // True when more than one leftover is expected: the backup and a partial copy.
        bool partialCopyLeft;
    };
    const Case cases[] = {
        {"died replacing the first file, the obsolete ones deleted",
         [](const FakeInstallation& f) { runThatDiesCopying(f, "ユーザーズマニュアル.pdf"); },
         true},
        {"died copying a new file into a new folder",
         [](const FakeInstallation& f) {
             runThatDiesCopying(f, "AcroPlugin/Acrobat/6x/qbsupport.Api");
         },
         true},
        {"died replacing the last file",
         [](const FakeInstallation& f) {
             runThatDiesCopying(f, "AcroPlugin/Acrobat/5x/qbsupport.Api");
         },
         true},
        {"died dropping its backup after success (no journal left)",
         [](const FakeInstallation& f) {
             const std::string backup = f.install + "/.qbupdate-backup-Ab12Cd";
             // A backup folder with nothing inside but a kept file, planted by the test as if the
             // run died just after success.
             f.WriteFile(backup + "/files/QB.chm", "kept help", qbtest::kInstalledTime);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeInstallation fake;
        const qbtest::Snapshot before = fake.Installed();
        const std::set<std::string> rootBefore = fake.RootEntries();
        c.dieOrLeave(fake);
        const std::vector<std::string> left = leftovers(fake.install);
        ASSERT_FALSE(left.empty());
        // One leftover means only a backup; more means a partial copy too.
        EXPECT_EQ(left.size() > 1, c.partialCopyLeft) << ::testing::PrintToString(left);

        // The next run restores first, then stops at the running product.
        {
            // The running product is started after the dying run, so only the restore, done before
            // that check, can have undone it.
            qbtest::NamedProcess running(sleep, "QB.exe");
            ASSERT_GT(running.pid(), 0);
            const RunResult result = fake.Run();
            EXPECT_EQ(headings(result.events),
                      std::vector<std::string>{box(qbupdate::kMsgProductRunning)});
        }
        // Checked after `running` has gone out of scope, so the product is no longer running.
        EXPECT_TRUE(fake.Installed() == before) << "the installation is not as it was";
        EXPECT_TRUE(leftovers(fake.install).empty());
        EXPECT_EQ(fake.RootEntries(), rootBefore);

        // With nothing left to undo, a normal run now succeeds and again leaves nothing behind.
        const RunResult result = fake.Run();
        ASSERT_FALSE(result.events.empty());
        EXPECT_EQ(headings(result.events).back(), box(qbupdate::kMsgUpdateSucceeded));
        EXPECT_TRUE(leftovers(fake.install).empty());
    }
}

TEST(UpdateProcedure, BackupOfARunUnderWayIsLeftAlone) {
    FakeInstallation fake;
    // A live transaction in this test process stands for another update still running on the same
    // installation.
    qbupdate::CopyTransaction other(fake.install + "/");
    ASSERT_TRUE(other.Begin());
    ASSERT_TRUE(other.Delete("picbind.dll"));
    const std::string partial = fake.install + "/QB.chm.qbupdate-new";
    fake.WriteFile(partial, "partial", qbtest::kPackageTime);
    const qbtest::Snapshot before = fake.Installed();

    // Its backup and partial copy must make this run refuse without touching them.
    const RunResult result = fake.Run();
    EXPECT_EQ(headings(result.events), std::vector<std::string>{box(qbupdate::kMsgFilesInUse)});
    EXPECT_TRUE(fake.Installed() == before);

    // The partial copy was written by the test, not by the transaction, so it is removed by hand
    // before rolling back.
    ASSERT_EQ(unlink(partial.c_str()), 0);
    EXPECT_TRUE(other.Rollback());
    // The rollback brings back the file that the other transaction deleted.
    EXPECT_EQ(fake.Installed().files.count("picbind.dll"), 1u);
    EXPECT_TRUE(leftovers(fake.install).empty());
}

} // namespace
