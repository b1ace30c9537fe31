// The qbupdate program itself, without a display: run from a package folder (the update folder
// is its own folder), the registry from $QB_REGISTRY, messages on stderr, the read-me opened
// through xdg-open.
#include "fake_installation.h"

#include "messages.h"

#include "process_helpers.h"

#include "platform/string_resources.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <pwd.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using qbtest::FakeInstallation;

// Reads the whole file as bytes; a file that is missing or empty gives an empty string, so a
// failed check still prints something readable.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the program with `env` as its whole environment; stderr goes to `errPath`.
int runProgram(const std::string& program, const std::vector<std::string>& env,
               const std::string& errPath) {
    // The file actions are applied in the child before the program starts. stderr is truncated so
    // each run's text stands alone, and stdin comes from /dev/null so the program can never wait
    // for input.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The pointers borrow the strings in `env`, which outlives the spawn call; the array must end
    // with a null entry.
    std::vector<char*> envp;
    for (const std::string& entry : env)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    // The program path is used as given, with no PATH search. `envp` replaces the whole
    // environment, so QB_REGISTRY, PATH and LANG are exactly what the test passes and nothing is
    // inherited.
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // -1 can never be a real exit status (0 to 255), so a failed spawn cannot pass as an expected
    // code.
    if (spawned != 0)
        return -1;
    int status = 0;
    // A child killed by a signal also gives -1, so a crash never matches an expected exit code.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(UpdaterProgram, UpdatesFromItsOwnFolderAndReportsOnStderr) {
    FakeInstallation fake;
    // The program is copied into the package folder, so its own folder is the update folder.
    const std::string program = fake.package + "/qbupdate";
    fs::copy_file(QB_UPDATE_PROGRAM, program);

    // A desktop opener that notes being started: without a display it must not be.
    const std::string bin = fake.root + "/bin";
    const std::string opened = fake.root + "/opened";
    fs::create_directories(bin);
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\ntouch '" << opened << "'\n";
    chmod((bin + "/xdg-open").c_str(), 0755);

    // No display variable is set. LANG must stay the last entry because the loop below swaps it
    // through `env.back()`. Leak detection is off so an ASan build cannot change the exit code.
    std::vector<std::string> env = {"QB_REGISTRY=" + fake.registry,
                                    "PATH=" + bin + ":/usr/bin:/bin", "ASAN_OPTIONS=detect_leaks=0",
                                    "LANG=C.UTF-8"};
    const std::string err = fake.root + "/stderr";
    // The program's stderr is printed if the exit code differs, to show why.
    ASSERT_EQ(runProgram(program, env, err), 0) << readText(err);

    const std::string readme = fake.install + "/はじめにお読み下さい.txt";
    const std::string title = qbtest::MessageText(qbupdate::kMsgTitle, qb::kLangEnglish);
    // The whole stderr must match: a line naming the read-me, then an "[information]" line with
    // the title, the success text and the install folder with its trailing slash.
    EXPECT_EQ(readText(err), "Please read " + readme + ".\n[information] " + title + ": " +
                                 qbtest::MessageWithDetail(qbupdate::kMsgUpdateSucceeded,
                                                           qbupdate::kMsgInstallFolder,
                                                           fake.install + "/", qb::kLangEnglish) +
                                 "\n");
    const qbtest::Snapshot after = fake.Installed();
    // A file that exists only in the package was copied in, and the obsolete picbind.dll was
    // removed.
    EXPECT_EQ(after.files.at("AcroPlugin/Acrobat/6x/qbsupport.Api").content,
              "new AcroPlugin/Acrobat/6x/qbsupport.Api");
    EXPECT_EQ(after.files.count("picbind.dll"), 0u);
    // access fails when the marker is absent, which shows the opener was not started.
    EXPECT_NE(access(opened.c_str(), F_OK), 0) << "xdg-open was started without a display";

    // Without a registry file: "not installed", naming the file, exit code 2; in Japanese under
    // a Japanese locale.
    unlink(fake.registry.c_str());
    // Pairs a LANG value with the language whose message text is expected under it.
    struct Case {
        const char* lang;
        uint16_t language;
    };
    for (const Case& c :
         {Case{"LANG=C.UTF-8", qb::kLangEnglish}, Case{"LANG=ja_JP.UTF-8", qb::kLangJapanese}}) {
        // Replaces the LANG entry, which is last in `env`.
        env.back() = c.lang;
        // Exit code 2 is what the program returns when the installation is not found.
        EXPECT_EQ(runProgram(program, env, err), 2);
        EXPECT_NE(readText(err).find(qbtest::MessageWithDetail(qbupdate::kMsgNotInstalled,
                                                               qbupdate::kMsgNoRegistry,
                                                               fake.registry, c.language)),
                  std::string::npos)
            << c.lang << ": " << readText(err);
    }
}

TEST(UpdaterProgram, ProgramWithoutVersionInformationIsNamed) {
    FakeInstallation fake;
    // QB.exe is rewritten as a 32-bit image with no version resource, so the version check has
    // nothing to read.
    qbtest::WritePeImage(fake.install + "/QB.exe", {1, 0, 0, 0}, false, false);
    const std::string program = fake.package + "/qbupdate";
    fs::copy_file(QB_UPDATE_PROGRAM, program);
    const std::string err = fake.root + "/stderr";
    // No PATH is given here; this run does not reach the opener.
    EXPECT_EQ(
        runProgram(program,
                   {"QB_REGISTRY=" + fake.registry, "ASAN_OPTIONS=detect_leaks=0", "LANG=C.UTF-8"},
                   err),
        2);
    EXPECT_NE(readText(err).find(fake.install + "/QB.exe has no version information."),
              std::string::npos)
        << readText(err);
}

// How the program is started: `command` as execvp is given it (and as argv[0]), from `folder`,
// with `path` as PATH, as the user `uid` (0: as we are).
struct Start {
    // Used as argv[0] and as the name execvpe looks up, so a bare name is searched along `path`.
    std::string command;
    std::string folder;
    std::string path;
    // 0 keeps the test's own user; `gid` is applied only when `uid` is not 0.
    uid_t uid = 0;
    gid_t gid = 0;
};

// fork is used instead of posix_spawn because the child must change folder and, optionally, user
// before exec. The child's exit codes 120 (redirect or chdir failed), 121 (changing user failed)
// and 122 (exec failed) show which setup step failed.
int startProgram(const Start& start, const std::string& registry, const std::string& errPath) {
    pid_t child = fork();
    if (child == 0) {
        // Runs in the child only. The error file is opened before any change of user, with the
        // test's own rights.
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        int in = ::open("/dev/null", O_RDONLY);
        if (err < 0 || in < 0 || dup2(err, STDERR_FILENO) < 0 || dup2(in, STDIN_FILENO) < 0 ||
            chdir(start.folder.c_str()) != 0)
            _exit(120);
        // Supplementary groups are dropped and the group set before setuid, because once the user
        // is no longer root the process may not change its groups.
        if (start.uid != 0 &&
            (setgroups(0, nullptr) != 0 || setgid(start.gid) != 0 || setuid(start.uid) != 0))
            _exit(121);
        // execvpe searches the caller's PATH, so the child's own is set.
        setenv("PATH", start.path.c_str(), 1);
        const std::string registryEntry = "QB_REGISTRY=" + registry;
        const std::string pathEntry = "PATH=" + start.path;
        // The child's whole environment; PATH appears here too so the program sees the same search
        // path it was found through.
        char* envp[] = {const_cast<char*>(registryEntry.c_str()),
                        const_cast<char*>(pathEntry.c_str()),
                        const_cast<char*>("ASAN_OPTIONS=detect_leaks=0"),
                        const_cast<char*>("LANG=C.UTF-8"), nullptr};
        char* argv[] = {const_cast<char*>(start.command.c_str()), nullptr};
        // A name containing a slash is used as given; a bare name is searched in the PATH set just
        // above.
        execvpe(argv[0], argv, envp);
        _exit(122);
    }
    int status = 0;
    // A fork failure, a wait error or a death by signal all give -1, so none can match 0 or 2.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Gives the installation to `uid` and lets everyone reach the fixture's folders.
void handInstallationTo(const FakeInstallation& fake, uid_t uid, gid_t gid) {
    // Opens the fixture root to others so the other user can reach the installation. Only the
    // install folder and what is below it change owner.
    chmod(fake.root.c_str(), 0755);
    // lchown changes links themselves instead of their targets, so a link inside the installation
    // cannot give away a file outside it.
    lchown(fake.install.c_str(), uid, gid);
    for (const auto& entry : fs::recursive_directory_iterator(fake.install))
        lchown(entry.path().c_str(), uid, gid);
}

// True when any entry below `folder` has a name starting with the backup prefix. The rfind call
// with position 0 is a prefix test.
bool backupLeft(const std::string& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename().string().rfind(".qbupdate-backup-", 0) == 0)
            return true;
    return false;
}

// Where the program's folder is, who runs it and who else uses the installation.
TEST(UpdaterProgram, OtherUsersFilesLockedParentFoldersAndLinkedPrograms) {
    const passwd* nobody = getpwnam("nobody");
    // Cases that change user run only when the test is root and a "nobody" account exists.
    const bool root = geteuid() == 0 && nobody;
    // `holder` keeps a file open for the whole run and is released right after it.
    struct Fixture {
        FakeInstallation fake;
        Start start;
        std::unique_ptr<qbtest::FileHolder> holder;
    };
    struct Case {
        const char* what;
        bool needsRoot;
        // Places the program and says how it is started.
        void (*prepare)(Fixture&, const passwd* nobody);
        // The message expected after the title; success also means exit code 0, anything else exit
        // code 2.
        uint32_t outcome;
    };
    const Case cases[] = {
        {"a required file held open by another user's process", true,
         [](Fixture& f, const passwd* nobody) {
             // The installation belongs to nobody, but kSupport.dll goes back to root with mode
             // 0666. The program, running as nobody, can still open it for writing while the
             // root-held FileHolder keeps it open, so the file is in use by another user's
             // process.
             handInstallationTo(f.fake, nobody->pw_uid, nobody->pw_gid);
             const std::string file = f.fake.install + "/kSupport.dll";
             lchown(file.c_str(), 0, 0);
             chmod(file.c_str(), 0666);
             f.holder = std::make_unique<qbtest::FileHolder>(file, O_RDWR);
             f.start.uid = nobody->pw_uid;
             f.start.gid = nobody->pw_gid;
         },
         qbupdate::kMsgFilesInUse},
        {"the installation's parent folder not writable", false,
         [](Fixture& f, const passwd* nobody) {
             // As nobody, the root-owned 0755 fixture root is not writable. Without root, the root
             // folder is made 0555 instead. Either way the update is expected to succeed, so it
             // needs no writes beside the installation.
             if (nobody) {
                 handInstallationTo(f.fake, nobody->pw_uid, nobody->pw_gid);
                 f.start.uid = nobody->pw_uid;
                 f.start.gid = nobody->pw_gid;
             } else {
                 chmod(f.fake.root.c_str(), 0555);
             }
         },
         qbupdate::kMsgUpdateSucceeded},
        {"started through a link in the package folder", false,
         [](Fixture& f, const passwd*) { f.start.command = f.fake.package + "/qbupdate"; },
         qbupdate::kMsgUpdateSucceeded},
        {"a link in the package folder found along PATH", false,
         [](Fixture& f, const passwd*) {
             // A bare name: `bin` has no qbupdate, so the search finds the link in the package
             // folder.
             f.start.command = "qbupdate";
             f.start.path = f.fake.root + "/bin:" + f.fake.package + ":/usr/bin:/bin";
         },
         qbupdate::kMsgUpdateSucceeded},
        {"a link started relative to the working folder", false,
         [](Fixture& f, const passwd*) {
             // A relative name, resolved against the working folder the child changes to.
             f.start.command = "./qbupdate";
             f.start.folder = f.fake.package;
         },
         qbupdate::kMsgUpdateSucceeded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root) {
            std::cout << "skipped without root: " << c.what << "\n";
            continue;
        }
        // A fresh fixture for each case, so no case sees another's changes.
        Fixture f;
        // The program itself lives apart from the package; the package holds a link to it.
        const std::string build = f.fake.root + "/build";
        // The build folder holds only the program. The expected success shows that the update
        // folder is taken from where the link is, not from where it points.
        fs::create_directories(build);
        fs::copy_file(QB_UPDATE_PROGRAM, build + "/qbupdate");
        fs::create_symlink(build + "/qbupdate", f.fake.package + "/qbupdate");
        const std::string bin = f.fake.root + "/bin";
        fs::create_directories(bin);
        std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nexit 0\n";
        chmod((bin + "/xdg-open").c_str(), 0755);
        // The default start uses the link's absolute path, the working folder "/", and the test's
        // own user; `prepare` may change any of these.
        f.start = {f.fake.package + "/qbupdate", "/", bin + ":/usr/bin:/bin"};
        const std::string err = f.fake.root + "/stderr";
        std::ofstream(err).flush(); // made now: the parent folder may be closed to the program
        // `prepare` receives the nobody account only when the test runs as root, so the cases that
        // need it fall back otherwise.
        c.prepare(f, root ? nobody : nullptr);

        const qbtest::Snapshot before = f.fake.Installed();
        const int exitCode = startProgram(f.start, f.fake.registry, err);
        // The held file is released and the root reopened right after the run, before any check
        // can stop the loop, so the snapshots and the fixture's cleanup can reach everything.
        f.holder.reset();
        chmod(f.fake.root.c_str(), 0755);
        EXPECT_EQ(exitCode, c.outcome == qbupdate::kMsgUpdateSucceeded ? 0 : 2) << readText(err);
        // A line holding the title, a colon and the outcome text must appear somewhere in stderr.
        EXPECT_NE(readText(err).find(qbtest::MessageText(qbupdate::kMsgTitle, qb::kLangEnglish) +
                                     ": " + qbtest::MessageText(c.outcome, qb::kLangEnglish)),
                  std::string::npos)
            << readText(err);
        const qbtest::Snapshot after = f.fake.Installed();
        if (c.outcome == qbupdate::kMsgUpdateSucceeded) {
            auto added = after.files.find("AcroPlugin/Acrobat/6x/qbsupport.Api");
            EXPECT_TRUE(added != after.files.end() &&
                        added->second.content == "new AcroPlugin/Acrobat/6x/qbsupport.Api");
            EXPECT_EQ(after.files.count("picbind.dll"), 0u);
        } else {
            // A refusal must leave every file and folder of the installation as it was.
            EXPECT_TRUE(after == before) << "the installation changed";
        }
        EXPECT_FALSE(backupLeft(f.fake.root));
        // Only the fixture's own entries, and those this test made, may remain beside the
        // installation.
        EXPECT_EQ(f.fake.RootEntries(),
                  (std::set<std::string>{"Sheetline QuillBoard", "bin", "build", "package",
                                         "stderr", "system.reg"}));
    }
}

} // namespace
