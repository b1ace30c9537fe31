// Other projects' test images through the copier and the combination: each one is either copied
// into a file that libtiff's tools read, or refused with no output left behind. Skipped when the
// shared test data is absent.
#include "support/copier_checks.h"
#include "support/fixtures.h"

#include "plexi.h"
#include "tiff_copier.h"

#include "platform/sinks.h"

#include <gtest/gtest.h>

#include <dirent.h>

using namespace copier_checks;
using fixtures::ScratchPath;

namespace {

// Returns the path of each entry in `folder` whose name is longer than one of `endings` and ends
// with it, so a bare ".tif" is not taken; an absent or unreadable folder, including the empty path
// from TestData, gives an empty list.
std::vector<std::string> FilesEndingIn(const std::string& folder,
                                       std::initializer_list<std::string> endings) {
    std::vector<std::string> files;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            for (const std::string& ending : endings)
                if (name.size() > ending.size() &&
                    name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
                    files.push_back(folder + "/" + name);
        }
        ::closedir(dir);
    }
    return files;
}

std::string TestData(const char* folder) {
    const char* root = std::getenv("QB_TESTDATA");
    // Empty when QB_TESTDATA is unset or empty, so the callers find no files and skip.
    return root && *root ? std::string(root) + "/" + folder : std::string();
}

void ExpectCombinedOrRefused(const std::string& input) {
    // Resets the shared tiling choice so that each input starts from the same undecided state,
    // whatever an earlier file left there.
    plexi::outputTiled = plexi::OutputTiling::Undecided;
    std::string output = ScratchPath("hostile.tif");
    // Removes any earlier output so that Exists below reflects only this call.
    std::remove(output.c_str());
    // The input list is null-terminated; here it holds the one file.
    const char* list[] = {input.c_str(), nullptr};
    qb::CaptureSinks quiet;
    int32_t result = Plexi_CombineMultiImages(output.c_str(), list, nullptr);
    // A file exists exactly when the combination reports success, so a refusal leaves nothing
    // behind.
    EXPECT_EQ(Exists(output), result != 0);
    if (result != 0) {
        // The produced file must be copyable by libtiff's tiffcp; both paths are single-quoted for
        // the shell.
        ToolResult copy = RunTool("tiffcp '" + output + "' '" + output + ".peer.tif'");
        EXPECT_EQ(copy.status, 0) << copy.errors;
        std::remove((output + ".peer.tif").c_str());
    }
}

TEST(HostileImages, LibtiffTestImages) {
    std::string folder = TestData("libtiff-images");
    std::vector<std::string> files = FilesEndingIn(folder, {".tif", ".tiff"});
    if (files.empty())
        GTEST_SKIP() << "no libtiff test images";
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        ExpectCombinedOrRefused(file);
        // The single-page save gets the same reset as the combination above.
        plexi::outputTiled = plexi::OutputTiling::Undecided;
        std::string single = ScratchPath("hostile-single.tif");
        std::remove(single.c_str());
        qb::CaptureSinks quiet;
        // Saves page 0 of the file; only a result of 1 counts as saved.
        bool saved = Plexi_SaveTIFF(file.c_str(), 0, single.c_str()) == 1;
        EXPECT_EQ(Exists(single), saved); // a file exactly when the save says it worked
    }
}

TEST(HostileImages, LibjpegTestImages) {
    std::vector<std::string> files = FilesEndingIn(TestData("libjpeg-turbo-images"), {".jpg"});
    if (files.empty())
        GTEST_SKIP() << "no libjpeg-turbo test images";
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        ExpectCombinedOrRefused(file);
    }
}

} // namespace
