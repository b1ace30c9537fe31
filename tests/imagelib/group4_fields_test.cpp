// The Group 4 fields read straight from a page's directory must be exactly what libtiff gives
// for that directory, or not read at all (then libtiff reads the directory): on directories
// made byte by byte, on the pages libtiff writes itself, and on every page of the test images.
#include "group4_fields.h"
#include "page_directory.h"
#include "support/fixtures.h"

#include "platform/sinks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <string>
#include <vector>

namespace {

using plexi::Group4Fields;

// A directory entry as stored; RATIONAL values go as numerator, denominator pairs.
struct Entry {
    // Checks plexi::ReadGroup4Fields, which reads a page's Group 4 fields from the directory
    // bytes, against plexi::Group4FieldsOf, which gets them from libtiff after it reads the same
    // directory. buildTiff writes a one-page file from Entry values, in classic or BigTIFF form
    // and either byte order, storing each value inline or out of line. readBoth opens a page with
    // the directory read deferred, reads the fields directly, then lets libtiff read the
    // directory. Plain directories must be read directly and agree field by field, odd ones must
    // not be read directly, and real pages must agree wherever a direct read happens.
    uint16_t tag;
    uint16_t type;
    std::vector<uint64_t> values;
};

// The default is classic and little-endian; the four combinations cover both header forms in both
// byte orders.
struct Layout {
    bool bigTiff = false;
    bool bigEndian = false;
};

// Stands for the strip's own offset in a StripOffsets entry.
constexpr uint64_t kStripHere = ~uint64_t(0);

// Types not listed, such as BYTE and ASCII, take 1 byte a value.
size_t typeSize(uint16_t type) {
    switch (type) {
    case TIFF_SHORT:
        return 2;
    case TIFF_LONG:
        return 4;
    case TIFF_RATIONAL:
    case TIFF_LONG8:
        return 8;
    default:
        return 1;
    }
}

// Collects file bytes and writes each multi-byte number in the layout's byte order.
class TiffBytes {
public:
    explicit TiffBytes(Layout layout) : layout_(layout) {}

    void put(uint64_t value, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i) {
            // A big-endian number is written from its top byte: 2 bytes take shifts 8 then 0,
            // while little-endian takes 0 then 8.
            size_t shift = 8 * (layout_.bigEndian ? bytes - 1 - i : i);
            bytes_.push_back(static_cast<uint8_t>(value >> shift));
        }
    }
    void putValues(const Entry& entry, uint64_t stripAt) {
        // typeSize gives 8 for a RATIONAL, but Entry holds numerator and denominator as separate
        // values, so each is written as 4 bytes: {300, 1} becomes 300 followed by 1.
        size_t size = entry.type == TIFF_RATIONAL ? 4 : typeSize(entry.type);
        for (uint64_t value : entry.values)
            put(value == kStripHere ? stripAt : value, size);
    }
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    Layout layout_;
    std::vector<uint8_t> bytes_;
};

// A one-page TIFF: header, the strip, values that do not fit their entries, the directory.
std::vector<uint8_t> buildTiff(Layout layout, const std::vector<Entry>& entries,
                               const std::vector<uint8_t>& strip) {
    TiffBytes out(layout);
    // Offsets, counts and each entry's value field are 4 bytes in classic TIFF and 8 in BigTIFF.
    size_t word = layout.bigTiff ? 8 : 4;
    // These are the II and MM byte-order marks; each reads the same in either byte order.
    out.put(layout.bigEndian ? 0x4D4D : 0x4949, 2);
    out.put(layout.bigTiff ? 43 : 42, 2);
    // A BigTIFF header then gives the offset size, 8, and a reserved 0.
    if (layout.bigTiff)
        out.put(8, 2), out.put(0, 2);
    // The directory's offset is not known until the values are laid out, so a zero is written here
    // and overwritten at the end.
    size_t directoryLink = out.bytes().size();
    out.put(0, word);
    // The strip follows the header directly, at 8 in a classic file and at 16 in a BigTIFF.
    uint64_t stripAt = out.bytes().size();
    out.bytes().insert(out.bytes().end(), strip.begin(), strip.end());
    std::vector<uint64_t> valueAt(entries.size(), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        size_t count = entries[i].values.size() / (entries[i].type == TIFF_RATIONAL ? 2 : 1);
        // Values longer than the value field go before the directory, and the entry holds their
        // offset instead. In classic TIFF a RATIONAL, or two LONG strip offsets, take 8 bytes and
        // go out of line; in BigTIFF both fit inline.
        if (count * typeSize(entries[i].type) > word) {
            // A value stored inline leaves valueAt at 0, and an out-of-line offset is never 0
            // because the header comes first.
            valueAt[i] = out.bytes().size();
            out.putValues(entries[i], stripAt);
        }
    }
    uint64_t directory = out.bytes().size();
    // The entry count takes 2 bytes in classic TIFF and 8 in BigTIFF. Entries are written in the
    // given order without sorting, which the out-of-order case relies on.
    out.put(entries.size(), layout.bigTiff ? 8 : 2);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        out.put(entry.tag, 2);
        out.put(entry.type, 2);
        out.put(entry.values.size() / (entry.type == TIFF_RATIONAL ? 2 : 1), word);
        size_t start = out.bytes().size();
        if (valueAt[i])
            out.put(valueAt[i], word);
        else
            out.putValues(entry, stripAt);
        // Pads a short inline value with zeros to the full width of the field.
        out.bytes().resize(start + word, 0);
    }
    // A zero next-directory offset makes this the only page.
    out.put(0, word);
    // The directory offset is encoded in the layout's byte order by a separate TiffBytes, then
    // copied over the placeholder.
    TiffBytes link(layout);
    link.put(directory, word);
    std::copy(link.bytes().begin(), link.bytes().end(), out.bytes().begin() + directoryLink);
    return out.bytes();
}

// The directory of a plain scan page as most scanners write it.
std::vector<Entry> plainPage() {
    // Entries are in ascending tag order. The byte count of 40 matches kStrip, and one strip of 37
    // rows covers the 37-row height.
    return {{TIFFTAG_IMAGEWIDTH, TIFF_LONG, {61}},
            {TIFFTAG_IMAGELENGTH, TIFF_LONG, {37}},
            {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, {1}},
            {TIFFTAG_COMPRESSION, TIFF_SHORT, {COMPRESSION_CCITTFAX4}},
            {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, {PHOTOMETRIC_MINISWHITE}},
            {TIFFTAG_STRIPOFFSETS, TIFF_LONG, {kStripHere}},
            {TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, {1}},
            {TIFFTAG_ROWSPERSTRIP, TIFF_LONG, {37}},
            {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, {40}},
            {TIFFTAG_XRESOLUTION, TIFF_RATIONAL, {300, 1}},
            {TIFFTAG_YRESOLUTION, TIFF_RATIONAL, {300, 1}},
            {TIFFTAG_RESOLUTIONUNIT, TIFF_SHORT, {RESUNIT_INCH}}};
}

// Replaces the first entry with the same tag, or appends when no entry has it.
std::vector<Entry> with(std::vector<Entry> entries, const Entry& changed) {
    for (Entry& entry : entries)
        if (entry.tag == changed.tag) {
            entry = changed;
            return entries;
        }
    entries.push_back(changed);
    return entries;
}

// Removes every entry with the tag, including duplicates.
std::vector<Entry> without(std::vector<Entry> entries, uint16_t tag) {
    std::vector<Entry> out;
    for (const Entry& entry : entries)
        if (entry.tag != tag)
            out.push_back(entry);
    return out;
}

// The fields read straight from the page's directory, and libtiff's for it.
struct BothReads {
    std::optional<Group4Fields> direct;
    std::optional<Group4Fields> libtiff; // nothing when libtiff cannot read the directory
};

BothReads readBoth(const std::string& path, int32_t page) {
    BothReads both;
    plexi::KeptPage kept = plexi::OpenKeptPage(path.c_str(), page, plexi::TiffMessages::Silent,
                                               plexi::DirectoryRead::Deferred);
    // Both reads stay empty when the page cannot be opened.
    if (!kept)
        return both;
    // The direct read takes the handle, the file and the directory's offset, and runs before
    // ReadDirectory. libtiff's fields are filled in only when ReadDirectory succeeds.
    both.direct = plexi::ReadGroup4Fields(kept.tiff(), kept.file(), kept.directoryOffset());
    if (kept.ReadDirectory())
        both.libtiff = plexi::Group4FieldsOf(kept.tiff());
    return both;
}

// Every field the Group 4 hand-over looks at.
void expectSame(const Group4Fields& direct, const Group4Fields& libtiff) {
    EXPECT_EQ(direct.page.width, libtiff.page.width);
    EXPECT_EQ(direct.page.height, libtiff.page.height);
    EXPECT_EQ(direct.page.bitsPerSample, libtiff.page.bitsPerSample);
    EXPECT_EQ(direct.page.samplesPerPixel, libtiff.page.samplesPerPixel);
    EXPECT_EQ(direct.page.photometric, libtiff.page.photometric);
    EXPECT_EQ(direct.page.compression, libtiff.page.compression);
    EXPECT_EQ(direct.page.xResolution, libtiff.page.xResolution);
    EXPECT_EQ(direct.page.yResolution, libtiff.page.yResolution);
    EXPECT_EQ(direct.page.tiled, libtiff.page.tiled);
    EXPECT_EQ(direct.fillOrder, libtiff.fillOrder);
    EXPECT_EQ(direct.group4Options, libtiff.group4Options);
    EXPECT_EQ(direct.strips, libtiff.strips);
    EXPECT_EQ(direct.stripOffset, libtiff.stripOffset);
    EXPECT_EQ(direct.stripLength, libtiff.stripLength);
}

// The length, 40, matches plainPage's byte count; only the strip's length and place take part in
// these reads.
const std::vector<uint8_t> kStrip(40, 0x5A);

TEST(Group4Fields, PlainDirectoriesReadAsLibtiffReadsThem) {
    const Layout classic, bigEndian{false, true}, bigTiff{true, false},
        bigTiffBigEndian{true, true};
    struct Case {
        const char* what;
        Layout layout;
        std::vector<Entry> entries;
    } cases[] = {
        {"classic, little-endian", classic, plainPage()},
        {"classic, big-endian", bigEndian, plainPage()},
        {"BigTIFF", bigTiff, plainPage()},
        {"BigTIFF, big-endian, LONG8 strip", bigTiffBigEndian,
         with(with(plainPage(), {TIFFTAG_STRIPOFFSETS, TIFF_LONG8, {kStripHere}}),
              {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG8, {40}})},
        {"sizes as SHORT", classic,
         with(with(plainPage(), {TIFFTAG_IMAGEWIDTH, TIFF_SHORT, {61}}),
              {TIFFTAG_IMAGELENGTH, TIFF_SHORT, {37}})},
        {"uneven resolutions", bigEndian,
         with(with(plainPage(), {TIFFTAG_XRESOLUTION, TIFF_RATIONAL, {1200, 7}}),
              {TIFFTAG_YRESOLUTION, TIFF_RATIONAL, {2000001, 10000}})},
        {"ratios of large numbers", classic,
         with(with(plainPage(), {TIFFTAG_XRESOLUTION, TIFF_RATIONAL, {4294967291, 4294967279}}),
              {TIFFTAG_YRESOLUTION, TIFF_RATIONAL, {50331653, 3}})},
        {"no resolution", classic,
         without(without(plainPage(), TIFFTAG_XRESOLUTION), TIFFTAG_YRESOLUTION)},
        {"black is zero, fill order and options given", classic,
         with(with(with(plainPage(), {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, {PHOTOMETRIC_MINISBLACK}}),
                   {TIFFTAG_FILLORDER, TIFF_SHORT, {FILLORDER_MSB2LSB}}),
              {TIFFTAG_GROUP4OPTIONS, TIFF_LONG, {0}})},
        {"low bit first, uncompressed mode", classic,
         with(with(plainPage(), {TIFFTAG_FILLORDER, TIFF_SHORT, {FILLORDER_LSB2MSB}}),
              {TIFFTAG_GROUP4OPTIONS, TIFF_LONG, {GROUP4OPT_UNCOMPRESSED}})},
        {"photometric as LONG", classic,
         with(plainPage(), {TIFFTAG_PHOTOMETRIC, TIFF_LONG, {PHOTOMETRIC_MINISBLACK}})},
        {"no rows per strip", classic, without(plainPage(), TIFFTAG_ROWSPERSTRIP)},
        {"rows per strip past the height", classic,
         with(plainPage(), {TIFFTAG_ROWSPERSTRIP, TIFF_LONG, {UINT32_MAX}})},
        {"strip past the end of the file", classic,
         with(plainPage(), {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, {100000}})},
        {"fields out of order, and others", bigTiff,
         [] {
             std::vector<Entry> entries = plainPage();
             // Width and byte counts swap places, and tags that Group4Fields does not hold are
             // added, so the reader must find its fields by tag and not by position.
             std::swap(entries[0], entries[8]);
             entries.push_back({TIFFTAG_SOFTWARE, TIFF_ASCII, {'s', 'c', 'a', 'n', 0}});
             entries.push_back({TIFFTAG_ORIENTATION, TIFF_SHORT, {ORIENTATION_TOPLEFT}});
             return entries;
         }()},
    };
    qb::CaptureSinks sinks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = fixtures::ScratchPath("plain.tif");
        // All cases overwrite one scratch file.
        fixtures::WriteBytes(path, buildTiff(c.layout, c.entries, kStrip));
        BothReads both = readBoth(path, 0);
        // libtiff must accept each of these directories, so any difference lies with the direct
        // reader.
        ASSERT_TRUE(both.libtiff);
        ASSERT_TRUE(both.direct) << "a plain directory is read straight from the file";
        expectSame(*both.direct, *both.libtiff);
    }
}

// Each directory here is one that libtiff might fill in, correct or refuse, or one that is not a
// single plain Group 4 strip. The direct reader must return nothing and leave the page to libtiff.
TEST(Group4Fields, DirectoriesLibtiffWouldMendOrRefuseAreLeftToIt) {
    struct Case {
        const char* what;
        std::vector<Entry> entries;
    } cases[] = {
        {"no photometric", without(plainPage(), TIFFTAG_PHOTOMETRIC)},
        {"no strip byte counts", without(plainPage(), TIFFTAG_STRIPBYTECOUNTS)},
        {"no height", without(plainPage(), TIFFTAG_IMAGELENGTH)},
        {"zero byte count", with(plainPage(), {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, {0}})},
        {"strip at offset 0", with(plainPage(), {TIFFTAG_STRIPOFFSETS, TIFF_LONG, {0}})},
        {"zero width", with(plainPage(), {TIFFTAG_IMAGEWIDTH, TIFF_LONG, {0}})},
        {"two strips", with(plainPage(), {TIFFTAG_ROWSPERSTRIP, TIFF_LONG, {20}})},
        {"two strip offsets",
         with(plainPage(), {TIFFTAG_STRIPOFFSETS, TIFF_LONG, {kStripHere, kStripHere}})},
        {"tiled", with(plainPage(), {TIFFTAG_TILEWIDTH, TIFF_LONG, {16}})},
        {"LZW", with(plainPage(), {TIFFTAG_COMPRESSION, TIFF_SHORT, {COMPRESSION_LZW}})},
        {"no compression field", without(plainPage(), TIFFTAG_COMPRESSION)},
        {"two bits a sample", with(plainPage(), {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, {2}})},
        {"photometric as LONG, too large",
         with(plainPage(), {TIFFTAG_PHOTOMETRIC, TIFF_LONG, {65536}})},
        {"width as BYTE", with(plainPage(), {TIFFTAG_IMAGEWIDTH, TIFF_BYTE, {61}})},
        {"LONG8 in a classic TIFF", with(plainPage(), {TIFFTAG_STRIPOFFSETS, TIFF_LONG8, {8}})},
        {"zero denominator", with(plainPage(), {TIFFTAG_XRESOLUTION, TIFF_RATIONAL, {300, 0}})},
        {"height named twice",
         [] {
             std::vector<Entry> entries = plainPage();
             entries.push_back({TIFFTAG_IMAGELENGTH, TIFF_LONG, {20}});
             return entries;
         }()},
        {"over a thousand fields",
         [] {
             std::vector<Entry> entries = plainPage();
             // Tags from 40000 upward are added until there are 1025 entries, 1013 beyond
             // plainPage's twelve.
             for (uint16_t tag = 40000; entries.size() <= 1024; ++tag)
                 entries.push_back({tag, TIFF_SHORT, {1}});
             return entries;
         }()},
    };
    qb::CaptureSinks sinks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = fixtures::ScratchPath("odd.tif");
        fixtures::WriteBytes(path, buildTiff(Layout{}, c.entries, kStrip));
        // Only the direct read is checked; libtiff may or may not accept these directories.
        EXPECT_FALSE(readBoth(path, 0).direct);
    }
    // The same place with a plain directory is read: the field made the difference.
    std::string plain = fixtures::ScratchPath("odd.tif");
    fixtures::WriteBytes(plain, buildTiff(Layout{}, plainPage(), kStrip));
    EXPECT_TRUE(readBoth(plain, 0).direct);
}

// Group 4 pages as libtiff writes them, in each byte order and both formats.
TEST(Group4Fields, PagesLibtiffWritesAreReadStraightFromTheFile) {
    // A 70 by 30 page at 204 dpi. Rows take 9 bytes, so the samples are 270 bytes, with every
    // seventh set so the coder has runs to encode.
    fixtures::TiffPage page = fixtures::Page(70, 30, PHOTOMETRIC_MINISWHITE, 1);
    page.compression = COMPRESSION_CCITTFAX4;
    page.resolution = 204.0f;
    page.samples.assign(static_cast<size_t>((70 + 7) / 8) * 30, 0);
    for (size_t i = 0; i < page.samples.size(); i += 7)
        page.samples[i] = 0xF0;
    // In libtiff's open modes, w is little-endian classic, b makes the file big-endian and 8 makes
    // it BigTIFF.
    for (const char* mode : {"w", "wb", "w8", "w8b"}) {
        SCOPED_TRACE(mode);
        std::string path = fixtures::ScratchPath("written.tif");
        // Three pages, so the second and third directories are reached through the next-directory
        // chain.
        ASSERT_TRUE(fixtures::WriteTiff(path, {page, page, page}, mode));
        for (int32_t i = 0; i < 3; ++i) {
            BothReads both = readBoth(path, i);
            // Both reads must succeed, so pages libtiff writes this way must be read directly.
            ASSERT_TRUE(both.direct && both.libtiff);
            expectSame(*both.direct, *both.libtiff);
        }
    }
}

// Keeps names longer than four characters that contain .tif anywhere, so .tiff files count too;
// the order is whatever readdir gives.
std::vector<std::string> tiffsIn(const std::string& folder) {
    std::vector<std::string> files;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 4 && (name.find(".tif") != std::string::npos))
                files.push_back(folder + "/" + name);
        }
        closedir(dir);
    }
    return files;
}

TEST(Group4Fields, EveryPageOfTheTestImagesReadsAsLibtiffReadsIt) {
    // QB_TIFF_CORPUS names the project's own images. The libtiff test images are added only when
    // QB_TESTDATA is set and not empty.
    std::vector<std::string> files = tiffsIn(QB_TIFF_CORPUS);
    if (const char* root = std::getenv("QB_TESTDATA"); root && *root)
        for (const std::string& file : tiffsIn(std::string(root) + "/libtiff-images"))
            files.push_back(file);
    qb::CaptureSinks sinks; // damaged files raise libtiff errors
    int readStraight = 0;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        int32_t pages = plexi::CountKeptPages(path.c_str());
        // At most 100 pages a file are read. Pages the direct reader declines are skipped, since
        // only direct reads are compared.
        for (int32_t page = 0; page < pages && page < 100; ++page) {
            BothReads both = readBoth(path, page);
            if (!both.direct)
                continue;
            ++readStraight;
            ASSERT_TRUE(both.libtiff) << "page " << page << ": libtiff cannot read it";
            expectSame(*both.direct, *both.libtiff);
        }
    }
    EXPECT_GT(readStraight, 0) << "the Group 4 page of our own corpus at least";
}

} // namespace
