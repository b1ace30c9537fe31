/*
 * Checks the process listing: ImageFileName takes the last path part after either kind of slash,
 * and ListProcesses reports each process with both the program file it runs and the name it was
 * started under. NamedProcess children run sleep under a chosen argv[0], one a Windows-style path
 * and one a copy of sleep whose file name has several dots.
 */
#include "platform/process_list.h"

#include "process_helpers.h"
#include "scratch.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The pointer points into list, so it is valid only until list is reassigned; the retry loop below
// looks both processes up again after each refresh.
const qb::ProcessImage* find(const std::vector<qb::ProcessImage>& list, pid_t pid) {
    auto it = std::find_if(list.begin(), list.end(),
                           [pid](const qb::ProcessImage& p) { return p.pid == pid; });
    return it == list.end() ? nullptr : &*it;
}

TEST(ProcessList, ImageFileNameTakesEitherSeparator) {
    // A trailing separator leaves an empty name, and the last slash or backslash wins wherever it
    // is.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Program Files\\Tools\\Tool.exe", "Tool.exe"},
        {"/usr/bin/sleep", "sleep"},
        {"qb.exe", "qb.exe"},
        {"/opt/x\\y/Z.EXE", "Z.EXE"},
        {"dir/", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qb::ImageFileName(c.first), c.second) << c.first;
}

TEST(ProcessList, SeesProgramFileAndCommandName) {
    auto self = qb::ListProcesses();
    ASSERT_TRUE(self);
    const qb::ProcessImage* me = find(*self, getpid());
    ASSERT_NE(me, nullptr);
    // The listing must include this process, and its program file name is the test binary's.
    EXPECT_EQ(qb::ImageFileName(me->exePath), "platform_process_list_test");

    // Uses /usr/bin/sleep when it is executable and /bin/sleep otherwise.
    const std::string sleep = access("/usr/bin/sleep", X_OK) == 0 ? "/usr/bin/sleep" : "/bin/sleep";
    // exePath comes from the program file while commandName keeps argv[0] as given, so the two
    // differ for this child.
    qbtest::NamedProcess windowsNamed(sleep, "C:\\Program Files\\Tools\\Tool.exe");
    ASSERT_GT(windowsNamed.pid(), 0);

    qbtest::ScratchFolder folder("proc");
    ASSERT_FALSE(folder.path().empty());
    // The dotted name checks that no part of the lookup cuts at dots or changes case.
    const std::string copy = folder.path() + "/To.Ol.Exe";
    {
        std::ifstream in(sleep, std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
    }
    ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
    {
        qbtest::NamedProcess copied(copy, copy);
        ASSERT_GT(copied.pid(), 0);

        // The new processes may still be starting; look until they show their final names.
        const qb::ProcessImage* windows = nullptr;
        const qb::ProcessImage* native = nullptr;
        std::vector<qb::ProcessImage> list;
        // Up to 200 tries 20 ms apart, about four seconds; a failed listing counts as empty and
        // the loop tries again.
        for (int attempt = 0; attempt < 200; ++attempt) {
            list = qb::ListProcesses().value_or(std::vector<qb::ProcessImage>{});
            windows = find(list, windowsNamed.pid());
            native = find(list, copied.pid());
            if (windows && native && qb::ImageFileName(windows->exePath) == "sleep" &&
                native->exePath == copy)
                break;
            usleep(20000);
        }
        ASSERT_NE(windows, nullptr);
        ASSERT_NE(native, nullptr);
        EXPECT_EQ(windows->commandName, "C:\\Program Files\\Tools\\Tool.exe");
        EXPECT_EQ(qb::ImageFileName(windows->exePath), "sleep");
        EXPECT_EQ(native->exePath, copy);
        EXPECT_EQ(qb::ImageFileName(native->commandName), "To.Ol.Exe");
    }
}

} // namespace
