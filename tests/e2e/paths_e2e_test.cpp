// Relative paths given to qbcall name files in the caller's folder, never in the host's.
#include "host_session.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using qbe2e::HostSession;
using qbkit::MakePdf;
using qbkit::ReadFile;

// Sorted so the comparison with an expected list does not depend on the order the directory yields
// its entries.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(E2ePaths, EveryPathTakingCommandRunsOnTheCallersFiles) {
    HostSession host;
    ASSERT_EQ(host.problem(), "");
    // The caller's folder is separate from host.hostFolder(), so the same relative name resolves
    // to a different file depending on which folder the command uses.
    const std::string caller = host.file("caller");
    std::filesystem::create_directories(caller);
    // An empty `changed` means the command makes or changes no file; an empty `shows` matches any
    // output, since finding an empty string succeeds at position 0.
    struct Case {
        std::vector<std::string> args;
        std::string changed; // the caller's file that the command changes or makes
        std::string shows;   // what the reply shows of the caller's file
    } cases[] = {
        {{"1003", "victim.pdf"}, "", "pages: 3"},
        {{"2080", "./victim.pdf"}, "", "Title: Caller's"},
        {{"1001", "victim.pdf", "Title", "New"}, "victim.pdf", ""},
        {{"2066", "victim.pdf", "0", "90"}, "victim.pdf", ""},
        {{"2067", "victim.pdf", "0"}, "victim.pdf", ""},
        {{"mask", "victim.pdf", "1", "1", "5:10,10,50,50"}, "victim.pdf", ""},
        {{"2051", "victim.pdf", "0", "1", "10", "page.bmp", "0"}, "page.bmp", ""},
        {{"thumbnail", "victim.pdf", "1", "20", "20", "thumb.bmp"}, "thumb.bmp", ""},
        {{"fonts", "fonts.txt"}, "fonts.txt", ""},
        {{"convert", "victim.pdf", "converted.pdf"}, "converted.pdf", ""},
        {{"viewer-operation", "victim.pdf"}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        // The same name in both folders, told apart by page count and title.
        std::filesystem::remove_all(caller);
        std::filesystem::create_directories(caller);
        MakePdf(caller + "/victim.pdf", 3, {{"Title", "Caller's"}});
        MakePdf(host.hostFolder() + "/victim.pdf", 5, {{"Title", "Host's"}});
        const std::string callerBefore = ReadFile(caller + "/victim.pdf");
        const std::string hostBefore = ReadFile(host.hostFolder() + "/victim.pdf");

        qbkit::ProcessResult r = host.CallFrom(caller, c.args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(c.shows), std::string::npos) << r.out;
        // Only a changed victim.pdf must differ from before; a newly made file only has to exist
        // with some content.
        if (!c.changed.empty()) {
            std::string now = ReadFile(caller + "/" + c.changed);
            EXPECT_FALSE(now.empty());
            if (c.changed == "victim.pdf") {
                EXPECT_NE(now, callerBefore);
            }
        }
        // The host's copy must stay byte-identical and its folder must hold nothing else, so no
        // command read from or wrote there.
        EXPECT_EQ(ReadFile(host.hostFolder() + "/victim.pdf"), hostBefore);
        EXPECT_EQ(Names(host.hostFolder()), std::vector<std::string>{"victim.pdf"});
    }
}

} // namespace
