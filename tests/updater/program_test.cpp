// The qbupdate program itself, without a display: run from a package folder (the update folder
// is its own folder), the registry from $QB_REGISTRY, messages on stderr, the read-me opened
// through xdg-open.
#include "fake_installation.h"

#include "messages.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using qbtest::FakeInstallation;

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the program with `env` as its whole environment; stderr goes to `errPath`.
int runProgram(const std::string& program, const std::vector<std::string>& env,
               const std::string& errPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> envp;
    for (const std::string& entry : env)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(UpdaterProgram, UpdatesFromItsOwnFolderAndReportsOnStderr) {
    FakeInstallation fake;
    const std::string program = fake.package + "/qbupdate";
    fs::copy_file(QB_UPDATE_PROGRAM, program);

    // A stand-in for the desktop's opener that notes what it was asked to open.
    const std::string bin = fake.root + "/bin";
    const std::string opened = fake.root + "/opened";
    fs::create_directories(bin);
    std::ofstream(bin + "/xdg-open")
        << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << opened << ".tmp\" && mv \"" << opened
        << ".tmp\" \"" << opened << "\"\n";
    chmod((bin + "/xdg-open").c_str(), 0755);

    const std::vector<std::string> env = {"QB_REGISTRY=" + fake.registry,
                                          "PATH=" + bin + ":/usr/bin:/bin",
                                          "ASAN_OPTIONS=detect_leaks=0", "LANG=C.UTF-8"};
    const std::string err = fake.root + "/stderr";
    ASSERT_EQ(runProgram(program, env, err), 0) << readText(err);

    const std::string title = qbtest::MessageText(qbupdate::kMsgTitle);
    EXPECT_NE(readText(err).find(title + ": " + qbtest::MessageText(qbupdate::kMsgUpdateSucceeded)),
              std::string::npos)
        << readText(err);
    const qbtest::Snapshot after = fake.Installed();
    EXPECT_EQ(after.files.at("AcroPlugin/Acrobat/6x/qbsupport.Api").content,
              "new AcroPlugin/Acrobat/6x/qbsupport.Api");
    EXPECT_EQ(after.files.count("picbind.dll"), 0u);

    // The opener is not awaited; give it up to ten seconds.
    for (int i = 0; i < 500 && access(opened.c_str(), F_OK) != 0; ++i)
        usleep(20000);
    EXPECT_EQ(readText(opened), fake.install + "/はじめにお読み下さい.txt");

    // Without a registry file: the "not installed" message, exit code 0.
    unlink(fake.registry.c_str());
    ASSERT_EQ(runProgram(program, env, err), 0);
    EXPECT_NE(readText(err).find(qbtest::MessageText(qbupdate::kMsgNotInstalled)),
              std::string::npos);
}

TEST(UpdaterProgram, VersionWithoutNumberEndsWithExitCode1) {
    FakeInstallation fake;
    qbtest::WritePeImage(fake.install + "/QB.exe", {1, 0, 0, 0}, false, false);
    const std::string program = fake.package + "/qbupdate";
    fs::copy_file(QB_UPDATE_PROGRAM, program);
    const std::string err = fake.root + "/stderr";
    EXPECT_EQ(
        runProgram(program, {"QB_REGISTRY=" + fake.registry, "ASAN_OPTIONS=detect_leaks=0"}, err),
        1);
    EXPECT_NE(readText(err).find("'' is not a valid integer value"), std::string::npos)
        << readText(err);
}

} // namespace
