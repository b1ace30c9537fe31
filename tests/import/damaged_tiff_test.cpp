// A multi-page TIFF damaged in its second page: the import fails with a text naming that page
// instead of passing as a shorter document.
#include "command_fixture.h"
#include "import_fixtures.h"

#include <tiffio.h>

#include <cstring>
#include <filesystem>

using namespace importtest;
using qbtest::HandlerReply;
using qbtest::RunCommand;

namespace {

// Where page `index`'s directory and its single strip lie.
struct PageLayout {
    uint64_t directory = 0;
    uint64_t strip = 0;
};

PageLayout Layout(const std::string& path, tdir_t index) {
    PageLayout layout;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    // Both offsets stay 0 when the file will not open or has no page at that index.
    if (tiff && TIFFSetDirectory(tiff, index)) {
        layout.directory = TIFFCurrentDirOffset(tiff);
        layout.strip = TIFFGetStrileOffset(tiff, 0);
    }
    if (tiff)
        TIFFClose(tiff);
    return layout;
}

// Sets the 32-bit value of `tag` in the little-endian directory at `directory`.
void PatchTag(std::string& bytes, uint64_t directory, uint16_t tag, uint32_t value) {
    uint16_t entries = 0;
    std::memcpy(&entries, bytes.data() + directory, 2);
    for (uint16_t i = 0; i < entries; ++i) {
        // Each entry is 12 bytes and follows the 2-byte count: tag, type and count come first,
        // then the 4-byte value at offset 8.
        std::size_t at = directory + 2 + 12u * i;
        uint16_t t = 0;
        std::memcpy(&t, bytes.data() + at, 2);
        // Every entry with that tag is patched; the offset of a single strip fits in the value
        // field.
        if (t == tag)
            std::memcpy(&bytes[at + 8], &value, 4);
    }
}

class DamagedTiff : public qbtest::PluginCommands {};

} // namespace

TEST_F(DamagedTiff, TheImportFailsNamingThePage) {
    std::string whole = dir.file("whole.tif");
    ASSERT_TRUE(
        WriteTiff(whole, {GreyPage(64, 48, 100), GreyPage(64, 48, 100), GreyPage(64, 48, 100)}));
    std::string bytes = qbkit::ReadFile(whole);
    // PatchTag reads and writes raw values, which matches the file only in little-endian order.
    ASSERT_EQ(bytes.substr(0, 2), "II");
    PageLayout second = Layout(whole, 1);
    // A zero strip offset would mean Layout did not find the second page.
    ASSERT_NE(second.strip, 0u);

    std::string pastTheEnd = bytes;
    // Points the second page's only strip 4096 bytes past the end of the file.
    PatchTag(pastTheEnd, second.directory, TIFFTAG_STRIPOFFSETS,
             static_cast<uint32_t>(bytes.size() + 4096));
    const struct {
        const char* what;
        std::string bytes;
    } rows[] = {
        {"its strip lies past the end", pastTheEnd},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::string tif = dir.file("damaged.tif");
        std::string pdf = dir.file("out.pdf");
        qbkit::WriteFile(tif, row.bytes);
        HandlerReply reply = RunCommand(2055, {tif, pdf});
        // A result of 0 is a failed command; the intact file on the last line gives 1.
        EXPECT_EQ(reply.result, 0);
        EXPECT_NE(reply.text().find("Page 2 "), std::string::npos) << reply.text();
        // A failed import must leave no partial PDF behind.
        EXPECT_FALSE(std::filesystem::exists(pdf));
    }
    EXPECT_EQ(RunCommand(2055, {whole, dir.file("whole.pdf")}).result, 1);
}
