// Binding the image library: from the plug-in's own folder, kept between imports while its file
// is unchanged, entry points by name; a file that is no library binds nothing.
#include "imaging/image_library.h"
#include "import_fixtures.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

using namespace qbsupport;

namespace {

TEST(ImageLibrary, BindsFromTheModuleFolderAndUnbinds) {
    UnloadImageLibrary(); // imports earlier in this process leave it bound
    std::string path = ImageLibraryPath();
    // The plug-in code is linked into this test program, so its folder is the program's.
    EXPECT_EQ(std::filesystem::path(path).filename(), "libPlexi.so");
    EXPECT_EQ(std::filesystem::path(path).parent_path(),
              std::filesystem::canonical("/proc/self/exe").parent_path());

    EXPECT_FALSE(ImageLibraryBound());
    EXPECT_EQ(ImagePageCount("/no/such.tif"), 0) << "no binding counts no pages";
    EXPECT_EQ(ImageLoadDib("/no/such.tif", 0, nullptr), nullptr);
    EXPECT_EQ(ImageLoadG4Data("/no/such.tif", 0, nullptr), nullptr);
    ASSERT_EQ(LoadImageLibrary(path.c_str()), 1);
    EXPECT_TRUE(ImageLibraryBound());
    EXPECT_EQ(LoadImageLibrary("/no/such/library.so"), 1) << "already bound";
    UnloadImageLibrary();
    EXPECT_FALSE(ImageLibraryBound());
    UnloadImageLibrary(); // unbinding twice does nothing
}

TEST(ImageLibrary, FilesThatAreNoLibraryBindNothing) {
    UnloadImageLibrary();
    qbkit::TempDir dir;
    qbkit::WriteFile(dir.file("libPlexi.so"), "not a shared object");
    EXPECT_EQ(LoadImageLibrary(dir.file("libPlexi.so").c_str()), 0);
    EXPECT_EQ(LoadImageLibrary(dir.file("missing.so").c_str()), 0);
    EXPECT_EQ(LoadImageLibrary(nullptr), 0);
    EXPECT_EQ(LoadImageLibrary(""), 0) << "an empty name would be the program itself";
    EXPECT_FALSE(ImageLibraryBound());
}

// How many of this process's descriptors name the file at `path`.
int openDescriptors(const std::string& path) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == path)
            ++count;
    }
    return count;
}

// Imports keep the library bound while its file is unchanged, and at the end of each the library
// closes the image file it keeps open; a library file replaced since is bound anew, and one
// without the closing entry point is unloaded instead.
TEST(ImageLibrary, KeptBetweenImportsWhileItsFileIsUnchanged) {
    UnloadImageLibrary();
    qbkit::TempDir dir;
    std::string library = dir.file("libPlexi.so"), tif = dir.file("page.tif");
    std::filesystem::copy_file(ImageLibraryPath(), library);
    ASSERT_TRUE(importtest::WriteTiff(tif, {importtest::BilevelPage(64, 32, 100, true)}));

    ASSERT_EQ(BindImageLibrary(library.c_str()), 1);
    EXPECT_EQ(ImagePageCount(tif.c_str()), 1);
    EXPECT_EQ(openDescriptors(tif), 1) << "the library keeps the file open between its calls";
    ASSERT_EQ(BindImageLibrary(library.c_str()), 1);
    EXPECT_EQ(openDescriptors(tif), 1) << "the same library, not loaded again";
    ImageLibraryDone();
    EXPECT_TRUE(ImageLibraryBound());
    EXPECT_EQ(openDescriptors(tif), 0) << "a scan removed after its import leaves the disk";
    EXPECT_EQ(ImagePageCount(tif.c_str()), 1) << "the file is opened anew";
    ImageLibraryDone();

    std::filesystem::remove(library);
    qbkit::WriteFile(library, "not a shared object");
    EXPECT_EQ(BindImageLibrary(library.c_str()), 0) << "a replaced file is loaded anew";
    EXPECT_FALSE(ImageLibraryBound());
    std::filesystem::remove(library);
    std::filesystem::copy_file(ImageLibraryPath(), library);
    EXPECT_EQ(BindImageLibrary(library.c_str()), 1);

    ASSERT_EQ(BindImageLibrary(QB_PLEXI_WITHOUT_G4), 1);
    EXPECT_EQ(ImagePageCount(tif.c_str()), 1);
    EXPECT_EQ(openDescriptors(tif), 1);
    ImageLibraryDone();
    EXPECT_FALSE(ImageLibraryBound());
    EXPECT_EQ(openDescriptors(tif), 0);
}

} // namespace
