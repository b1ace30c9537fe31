/*
 * Tests qb::ShellOpen and the beep sink. The first test puts its own xdg-open script first on
 * PATH; the script records its argument count and first argument. ShellOpen does not wait for the
 * opener, so the test polls for that record. The other tests check that a missing opener leaves no
 * child to reap and that MessageBeep goes to the sink set by SetBeepSink.
 */
#include "platform/shell.h"

#include "scratch.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(Shell, OpensThroughXdgOpenWithThePathAsOneArgument) {
    qbtest::ScratchFolder folder("shell");
    ASSERT_FALSE(folder.path().empty());
    const std::string& dir = folder.path();
    const std::string record = dir + "/opened";
    {
        // The script writes to a .tmp file and renames it, so the poll below never reads a
        // half-written record.
        std::ofstream script(dir + "/xdg-open");
        script << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" << record << ".tmp\"\nmv \""
               << record << ".tmp\" \"" << record << "\"\n";
    }
    ASSERT_EQ(chmod((dir + "/xdg-open").c_str(), 0755), 0);
    const char* oldPath = std::getenv("PATH");
    // Spaces, a semicolon and non-ASCII text in the name: a count of 1 and the exact path show
    // that it reached the opener as one argument, not split by a shell.
    const std::string document = dir + "/はじめに お読み下さい; echo x.txt";
    {
        qbtest::ScopedEnv path("PATH", (dir + ":" + (oldPath ? oldPath : "")).c_str());
        qb::ShellOpen(document);
    }

    // The opener is not awaited: give it up to ten seconds to leave its record.
    for (int i = 0; i < 500 && access(record.c_str(), F_OK) != 0; ++i)
        usleep(20000);
    std::ifstream in(record);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "1|" + document);
}

TEST(Shell, MissingOpenerLeavesNoChildBehind) {
    {
        qbtest::ScopedEnv path("PATH", "/nonexistent");
        qb::ShellOpen("/tmp/readme.txt");
    }
    // The intermediate child has been reaped and the opener belongs to nobody here.
    errno = 0;
    // -1 with ECHILD means this process has no child left, reaped or not.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(Shell, BeepGoesToTheInstalledSink) {
    std::vector<unsigned> beeps;
    qb::BeepSink previous = qb::SetBeepSink([&beeps](unsigned type) { beeps.push_back(type); });
    qb::MessageBeep(qb::MB_ICONEXCLAMATION);
    qb::SetBeepSink(previous);
    qb::MessageBeep(qb::MB_ICONEXCLAMATION); // default sink: not recorded
    // Exactly one beep was recorded, the one made while the capturing sink was installed.
    EXPECT_EQ(beeps, std::vector<unsigned>{0x30});
}

} // namespace
