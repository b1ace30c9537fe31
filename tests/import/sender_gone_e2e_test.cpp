// A caller that dies during a long import: the host stops the job as if it had been cancelled
// (no output file) and serves the next call.
#include "host_session.h"
#include "import_fixtures.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(ImportSenderGone, ACallerKilledDuringAnImportStopsIt) {
    qbe2e::HostSession host;
    ASSERT_EQ(host.problem(), "");
    std::string tif = host.file("long.tif");
    std::string pdf = host.file("long.pdf");
    std::vector<importtest::Page> pages(300, importtest::GreyPage(400, 400, 100));
    ASSERT_TRUE(importtest::WriteTiff(tif, pages));
    qbkit::MakePdf(host.file("small.pdf"), 2);

    std::vector<std::string> argv = {QB_QBCALL, "--runtime-dir", host.runtimeDir(), "2055", tif,
                                     pdf};
    pid_t caller = ::fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    bool ended = false;
    while (!host.hasCallAreaOpen() && !(ended = ::waitpid(caller, nullptr, WNOHANG) == caller))
        ::usleep(5 * 1000);
    ASSERT_FALSE(ended) << "the import ended before it could be interrupted";
    ::kill(caller, SIGKILL);
    ::waitpid(caller, nullptr, 0);

    // The host serves calls one at a time: this one is answered once the import has stopped.
    qbkit::ProcessResult next = host.Call({"1003", host.file("small.pdf")});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_NE(next.out.find("\npages: 2\n"), std::string::npos) << next.out;
    EXPECT_FALSE(std::filesystem::exists(pdf)) << "the import ran on for nobody";
    EXPECT_EQ(host.Ctl({"ping"}).status, 0);
}
