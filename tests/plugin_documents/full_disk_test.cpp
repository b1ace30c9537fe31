// Every non-PDF file the plug-in writes, on a file system with no room left: the command fails
// and the file it would have replaced stays as it was, with no temporary beside it.
#include "command_fixture.h"
#include "pdf_pages.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/mount.h>
#include <unistd.h>

using namespace qbtest;
using namespace qbdocs;

namespace {

class FullDisk : public PluginCommands {
protected:
    // Mounting needs the right to mount; without it the test is skipped rather than failed. The 64
    // KiB limit lets Fill use up the space quickly.
    void SetUp() override {
        PluginCommands::SetUp();
        WritePdf(pdf, {{"0 0 612 792", "", 0, "1 0 0 rg 100 100 200 200 re f"}});
        std::filesystem::create_directory(full);
        if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
        mounted = true;
    }
    // MNT_DETACH unmounts even while something still holds a file there.
    void TearDown() override {
        if (mounted)
            umount2(full.c_str(), MNT_DETACH);
    }

    // Puts the old files in, then takes every byte that is left.
    void Fill(const std::vector<std::string>& names) {
        for (const std::string& name : names)
            qbkit::WriteFile(full + "/" + name, kOld);
        // Large blocks go first, then chunks halving from 512 bytes down to 1, so the last free
        // bytes are taken and even a tiny write fails.
        int fd = ::open((full + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        for (std::size_t small = 512; small > 0; small /= 2)
            while (::write(fd, block.data(), small) > 0) {
            }
        ::close(fd);
    }

    // Sorted so the listing can be compared with a fixed list.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(full))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static constexpr const char* kOld = "the earlier output, which must survive";
    std::string pdf = dir.file("page.pdf");
    std::string full = dir.file("full");
    bool mounted = false;
};

} // namespace

TEST_F(FullDisk, AFailedOutputLeavesTheOldFileAndNoTemporary) {
    Fill({"prev.bmp", "prev.jpg", "fonts.txt"});
    const struct {
        const char* what;
        int32_t command;
        std::vector<std::string> args;
        std::string file;
    } rows[] = {
        {"page as BMP", 2051, {pdf, "0", "1", "10", full + "/prev.bmp"}, "prev.bmp"},
        {"page as JPEG", 2051, {pdf, "1", "1", "10", full + "/prev.jpg", "90"}, "prev.jpg"},
        {"font list", 2056, {full + "/fonts.txt"}, "fonts.txt"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Each command must fail, keep the old content and leave no file beyond the four already
        // present.
        HandlerReply reply = RunCommand(row.command, row.args);
        EXPECT_EQ(reply.result, 0);
        EXPECT_EQ(qbkit::ReadFile(full + "/" + row.file), kOld);
        EXPECT_EQ(Names(),
                  (std::vector<std::string>{"filler", "fonts.txt", "prev.bmp", "prev.jpg"}));
    }
    // With room again, each is replaced whole.
    std::filesystem::remove(full + "/filler");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(RunCommand(row.command, row.args).result, 1);
        EXPECT_NE(qbkit::ReadFile(full + "/" + row.file), kOld);
    }
}
