// Binding the image library: from the plug-in's own folder, once per import, entry points by
// name; a file that is no library binds nothing.
#include "imaging/image_library.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace qbsupport;

namespace {

TEST(ImageLibrary, BindsFromTheModuleFolderAndUnbinds) {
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
    qbkit::TempDir dir;
    qbkit::WriteFile(dir.file("libPlexi.so"), "not a shared object");
    EXPECT_EQ(LoadImageLibrary(dir.file("libPlexi.so").c_str()), 0);
    EXPECT_EQ(LoadImageLibrary(dir.file("missing.so").c_str()), 0);
    EXPECT_EQ(LoadImageLibrary(nullptr), 0);
    EXPECT_EQ(LoadImageLibrary(""), 0) << "an empty name would be the program itself";
    EXPECT_FALSE(ImageLibraryBound());
}

} // namespace
