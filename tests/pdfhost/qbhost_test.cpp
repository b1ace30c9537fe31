// Starts the real qbhost program and drives it with qbhost ctl.
#include "fixtures.h"

#include "platform/replace_file.h"
#include "platform/runtime_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

using qbtest::TempDir;

namespace {

// When the pipe cannot be made, run returns a default Result, so status -1 marks a run that never
// started.
struct Result {
    int status = -1;
    std::string out;
};

// Runs qbhost with args, waits, and returns its exit status and standard output (standard error
// goes to `errPath` when given).
Result run(const std::vector<std::string>& args, const std::string& errPath = "") {
    // The pipe carries the child's standard output back to this process.
    int pipefd[2];
    if (::pipe(pipefd) != 0)
        return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipefd[1], 1);
        ::close(pipefd[0]);
        // The file is truncated on each run, so it holds only the standard error of the last call.
        if (!errPath.empty())
            ::dup2(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        // argv[0] is the program path, followed by the arguments, with the null pointer that execv
        // needs at the end.
        std::vector<char*> argv{const_cast<char*>(QB_QBHOST)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(QB_QBHOST, argv.data());
        ::_exit(127);
    }
    ::close(pipefd[1]);
    // The parent closes its write end first, because otherwise read would never see end of file
    // while the child is running.
    Result result;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipefd[0], buffer, sizeof buffer)) > 0)
        result.out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipefd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A process killed by a signal reports 128 plus the signal number, the way shells do: SIGKILL
    // (9) gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// The fixture runs a real host on a runtime folder inside its temporary folder, and TearDown kills
// any host still running so that no test leaves one behind.
class HostProgram : public ::testing::Test {
protected:
    void TearDown() override {
        // host_ is -1 before start and after waitHost, so only a host that was started and not yet
        // reaped is killed.
        if (host_ > 0) {
            ::kill(host_, SIGKILL);
            ::waitpid(host_, nullptr, 0);
        }
    }
    // Starts the host and waits until it answers ping (bounded number of tries).
    void start(const std::string& plugins) {
        host_ = ::fork();
        if (host_ == 0) {
            // The host's standard error goes to /dev/null, while its standard output is inherited.
            int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 2);
            ::execl(QB_QBHOST, QB_QBHOST, "--plugins", plugins.c_str(), "--runtime-dir",
                    runtime.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // It makes up to 200 pings 50 ms apart, about ten seconds in all.
        for (int i = 0; i < 200; ++i) {
            if (ctl({"ping"}).out == "pong\n")
                return;
            ::usleep(50 * 1000);
        }
        // FAIL returns only from start, so the calling test goes on running after this failure.
        FAIL() << "qbhost did not answer";
    }
    Result ctl(std::vector<std::string> args) {
        // Each call goes through "ctl --runtime-dir <runtime>", so it reaches this fixture's host
        // and no other.
        args.insert(args.begin(), {"ctl", "--runtime-dir", runtime});
        return run(args);
    }
    int waitHost() {
        int status = 0;
        ::waitpid(host_, &status, 0);
        // Resetting host_ keeps TearDown from killing or waiting for a process that was already
        // reaped.
        host_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    TempDir dir;
    std::string runtime = dir.file("runtime");
    // The test's own temporary folder serves as the plug-in folder.
    std::string emptyPlugins = dir.path();
    pid_t host_ = -1;
};

} // namespace

TEST_F(HostProgram, EmptyPluginFolderPingAndQuit) {
    // Exit status 2 is the answer when no host runs in the runtime folder.
    EXPECT_EQ(ctl({"ping"}).status, 2); // no host yet
    start(emptyPlugins);
    EXPECT_EQ(ctl({"plugins"}).out, "");
    Result quit = ctl({"quit"});
    EXPECT_EQ(quit.status, 0);
    EXPECT_EQ(waitHost(), 0);
}

TEST_F(HostProgram, ExitCodesAndHelpWithoutAHost) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* text; // in standard output for 0, else in standard error
    };
    // The exit codes checked are 0 for success, 1 for a failed operation, 2 when no host is
    // running and 3 for a usage error.
    const Case cases[] = {
        {{"--help"}, 0, "Exit: 0 success, 1 the operation failed"},
        {{"-h"}, 0, "examples: qbhost --plugins"},
        {{"ctl", "--help"}, 0, "ctl verbs: ping"},
        {{"--frobnicate"}, 3, "usage: qbhost"},
        {{"--plugins"}, 3, "usage: qbhost"},
        {{"--settings"}, 3, "usage: qbhost"},
        {{"ctl", "--runtime-dir", runtime}, 3, "usage: qbhost"},
        {{"ctl", "--runtime-dir", runtime, "ping"}, 2, "no host is running in "},
        {{"ctl", "--runtime-dir", runtime, "frobnicate"}, 3, "unknown verb \"frobnicate\""},
        {{"--plugins", "/no/such/folder", "--runtime-dir", runtime},
         1,
         "the plug-in folder /no/such/folder does not exist"},
    };
    const std::string err = dir.file("stderr.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args.back() : ""));
        Result result = run(c.args, err);
        EXPECT_EQ(result.status, c.status);
        // run truncates the error file on each call, so the text read here belongs to this case
        // alone.
        std::string text = c.status == 0 ? result.out : qbtest::ReadFile(err);
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
    }
}

TEST_F(HostProgram, ExitsCleanlyOnSigterm) {
    start(emptyPlugins);
    ::kill(host_, SIGTERM);
    // SIGTERM gives a normal exit with status 0, not the 143 that being killed by the signal would
    // give.
    EXPECT_EQ(waitHost(), 0);
}

TEST_F(HostProgram, VerbsWithATestPlugin) {
    std::string plugins = dir.file("plugins");
    std::filesystem::create_directory(plugins);
    // Only variant 0 of the test plug-in is put in the folder.
    std::filesystem::copy_file(std::string(QB_TEST_PLUGIN_ROOT) + "/variant0/test.api",
                               plugins + "/test.api");
    start(plugins);
    EXPECT_EQ(ctl({"plugins"}).out, "test.api\tTest-Plugin\tloaded\n");
    EXPECT_NE(ctl({"menus"}).out.find("    menu AboutExtensions \"About Plug-Ins\"\n"
                                      "      item TEST:About \"Test Plug-in...\"\n"),
              std::string::npos);
    EXPECT_EQ(ctl({"menu", "TEST:About"}).status, 0);
    EXPECT_EQ(ctl({"menu", "NO:Such"}).status, 1);
    // Reading the alerts empties them: the first call returns the note, and the second returns
    // nothing.
    EXPECT_EQ(ctl({"alerts"}).out, "note\tAbout Test Plug-in\n");
    EXPECT_EQ(ctl({"alerts"}).out, "");
    // A menu procedure that throws makes the verb fail with status 1, and the host keeps running.
    EXPECT_EQ(ctl({"menu", "TEST:Throws"}).status, 1);
    EXPECT_EQ(ctl({"ping"}).out, "pong\n") << "the host outlives a throwing menu procedure";
    EXPECT_EQ(ctl({"modal", "on"}).status, 0);
    EXPECT_EQ(ctl({"modal", "maybe"}).status, 1);
    EXPECT_EQ(ctl({"window", "state"}).out, "visible\n");
    EXPECT_EQ(ctl({"window", "hide"}).status, 0);
    EXPECT_EQ(ctl({"window", "state"}).out, "hidden\n");
    EXPECT_EQ(ctl({"frobnicate"}).status, 3) << "an unknown verb is a usage error";
    EXPECT_EQ(ctl({"quit"}).status, 0);
    EXPECT_EQ(waitHost(), 0);
}

TEST_F(HostProgram, SecondHostInTheSameRuntimeDirIsRefused) {
    start(emptyPlugins);
    // A second host on the same runtime folder exits with status 1, while the first one goes on
    // answering.
    EXPECT_EQ(run({"--plugins", emptyPlugins, "--runtime-dir", runtime}).status, 1);
    EXPECT_EQ(ctl({"ping"}).out, "pong\n");
}

TEST_F(HostProgram, StartRemovesTheTemporaryOfASaveThatWasKilled) {
    std::string doc = dir.file("doc.pdf");
    qbtest::WriteFile(doc, "old");
    pid_t saver = ::fork();
    if (saver == 0) {
        // The child begins a replacement of doc.pdf, writes part of it and then kills itself with
        // SIGKILL, so the temporary file is never cleaned up. If any step fails before that,
        // _exit(1) leaves the child unsignalled, and the assert below catches it.
        qb::SetRuntimeDir(runtime);
        int error = 0;
        std::optional<qb::ReplacementFile> file = qb::ReplacementFile::Create(doc, error);
        if (file && ::write(file->fd(), "part", 4) == 4)
            ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save did not start";
    auto temporaries = [&] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            count += entry.path().filename().string().rfind(".doc.pdf.qbtmp-", 0) == 0;
        return count;
    };
    ASSERT_EQ(temporaries(), 1);
    // Starting a host on the same runtime folder should remove the stale temporary and leave the
    // document's bytes as they were.
    start(emptyPlugins);
    EXPECT_EQ(temporaries(), 0);
    EXPECT_EQ(qbtest::ReadFile(doc), "old");
}
