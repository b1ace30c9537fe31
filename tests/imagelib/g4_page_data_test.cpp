// Plexi_LoadG4Data: a plain one-strip Group 4 page comes back with its strip bytes unchanged
// behind the header and colour table its DIB would have; every other layout, a damaged strip
// and a cancel give null, so that the caller loads the DIB instead.
#include "plexi.h"
#include "support/fixtures.h"

#include "platform/sinks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <tiffio.h>

using fixtures::LockedDib;

namespace {

// Loads a 1-bit Group 4 TIFF page twice, through Plexi_LoadG4Data and through Plexi_LoadDIB, and
// compares the results. The Group 4 block must be a BITMAPINFOHEADER, then two RGBQUAD colours
// equal to the DIB's, then the first strip's bytes exactly as libtiff's raw read returns them.
// Test files are written with libtiff from a G4File, and some are then patched byte by byte. A
// progress callback records each reported value through the global Recorder, so a test can compare
// both loaders' reports or cancel partway. kPrefix is the length of that header and colour table,
// the offset where the strip bytes begin.
constexpr size_t kPrefix = sizeof(qb::BITMAPINFOHEADER) + 2 * sizeof(qb::RGBQUAD);

// Text-like marks, so that the coded data are not trivial.
std::vector<uint8_t> marks(uint32_t width, uint32_t height) {
    // Rows are packed at 1 bit a pixel and padded to whole bytes: a width of 61 gives 8 bytes a
    // row, with the last 3 bits left 0.
    size_t rowBytes = (width + 7) / 8;
    std::vector<uint8_t> rows(rowBytes * height, 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if ((x / 3 + y / 5) % 4 == 0 || (x * 7 + y * 3) % 31 == 0)
                rows[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return rows;
}

// The defaults describe a plain page: 61 by 37, white is zero, Group 4, one strip, 300 dpi. Test
// cases set the fields by aggregate initialisation, in declaration order, and the literal 4 there
// is libtiff's value of COMPRESSION_CCITTFAX4.
struct G4File {
    uint32_t width = 61, height = 37;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    uint16_t compression = COMPRESSION_CCITTFAX4;
    uint32_t rowsPerStrip = 0; // 0: one strip
    // Nonzero makes the page tiled, with square tiles of this side, instead of stripped.
    uint32_t tileSize = 0;
    float dpi = 300;
    // Called after the standard tags and before any image data, so the tags it sets go into the
    // same directory.
    std::function<void(TIFF*)> extraTags;
};

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// False if the file cannot be opened or any write fails. The TIFF is closed when owner goes out of
// scope after the directory is written, so the file is complete before the caller reads it.
bool writeG4(const std::string& path, const G4File& f) {
    std::unique_ptr<TIFF, TiffCloser> owner(TIFFOpen(path.c_str(), "w"));
    TIFF* t = owner.get();
    if (!t)
        return false;
    // These fields are set before TIFFTileSize and the first write, because libtiff sizes tiles
    // and sets up the codec from them.
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, f.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, f.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, f.photometric);
    TIFFSetField(t, TIFFTAG_COMPRESSION, f.compression);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, f.dpi);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, f.dpi);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (f.extraTags)
        f.extraTags(t);
    std::vector<uint8_t> rows = marks(f.width, f.height);
    size_t rowBytes = (f.width + 7) / 8;
    // Tiled pages get only zero-filled tiles; the marks go only into stripped pages. Each tile
    // origin is visited, so a 64 by 32 page with side 16 gets 4 by 2 tiles.
    if (f.tileSize) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, f.tileSize);
        TIFFSetField(t, TIFFTAG_TILELENGTH, f.tileSize);
        std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(t)), 0);
        for (uint32_t y = 0; y < f.height; y += f.tileSize)
            for (uint32_t x = 0; x < f.width; x += f.tileSize)
                if (TIFFWriteTile(t, tile.data(), x, y, 0, 0) < 0)
                    return false;
    } else {
        // 0 means one strip holding all rows; 20 rows on a 37-row page gives two strips, rows 0 to
        // 19 and rows 20 to 36.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, f.rowsPerStrip ? f.rowsPerStrip : f.height);
        // Scanlines are written in order from row 0, as libtiff requires for compressed data.
        for (uint32_t y = 0; y < f.height; ++y)
            if (TIFFWriteScanline(t, &rows[y * rowBytes], y, 0) < 0)
                return false;
    }
    return TIFFWriteDirectory(t) != 0;
}

// The first page's strip as stored, read with libtiff.
std::vector<uint8_t> rawStrip(const std::string& path) {
    std::unique_ptr<TIFF, TiffCloser> t(TIFFOpen(path.c_str(), "r"));
    if (!t)
        return {};
    uint64_t* counts = nullptr;
    // Only the first strip's byte count is used, which is the whole image for the one-strip pages
    // under test.
    if (!TIFFGetField(t.get(), TIFFTAG_STRIPBYTECOUNTS, &counts) || !counts)
        return {};
    std::vector<uint8_t> bytes(counts[0]);
    tmsize_t got = TIFFReadRawStrip(t.get(), 0, bytes.data(), tmsize_t(bytes.size()));
    return got == tmsize_t(bytes.size()) ? bytes : std::vector<uint8_t>{};
}

// Rewrites the value of a one-value tag of the first directory of a little-endian classic TIFF.
bool patchTag(std::vector<uint8_t>& file, uint16_t tag, uint32_t value) {
    auto u16 = [&](size_t at) { return uint16_t(file[at] | file[at + 1] << 8); };
    auto u32 = [&](size_t at) { return uint32_t(u16(at) | uint32_t(u16(at + 2)) << 16); };
    // Only a little-endian classic file is handled, where the first directory's offset is the
    // 4-byte value at byte 4.
    if (file.size() < 8 || file[0] != 'I')
        return false;
    size_t ifd = u32(4);
    // Walks no more entries than the count at the directory's start, and stops before an entry
    // would run past the file's end. Each entry is 12 bytes, with the value field at offset 8.
    for (uint16_t i = 0; ifd + 2 + 12 * (i + 1) <= file.size() && i < u16(ifd); ++i) {
        size_t entry = ifd + 2 + 12 * i;
        if (u16(entry) != tag)
            continue;
        // The value field is cleared and its low 16 bits written. A LONG entry also gets the high
        // 16 bits, while a SHORT keeps only the first two bytes, which is where a little-endian
        // file stores it.
        std::memset(&file[entry + 8], 0, 4);
        file[entry + 8] = uint8_t(value);
        file[entry + 9] = uint8_t(value >> 8);
        if (u16(entry + 2) == TIFF_LONG) {
            file[entry + 10] = uint8_t(value >> 16);
            file[entry + 11] = uint8_t(value >> 24);
        }
        return true;
    }
    return false;
}

// Shared between load and record. record takes no pointer of its own, so it reaches this state
// through gRecorder.
struct Recorder {
    std::vector<int32_t> values;
    int32_t cancelAt = -1; // the first value at or past which the callback cancels
};
Recorder* gRecorder = nullptr;

int32_t record(int32_t value, uint32_t) {
    gRecorder->values.push_back(value);
    // 0 asks the loader to cancel and 1 to go on; with cancelAt 0, any first report of 0 or more
    // cancels.
    return gRecorder->cancelAt >= 0 && value >= gRecorder->cancelAt ? 0 : 1;
}

// Drops only consecutive repeats, so loaders that report the same value a different number of
// times still compare equal: {0, 0, 5, 5, 0} gives {0, 5, 0}.
std::vector<int32_t> distinct(const std::vector<int32_t>& values) {
    std::vector<int32_t> out;
    for (int32_t v : values)
        if (out.empty() || out.back() != v)
            out.push_back(v);
    return out;
}

struct Loaded {
    qb::GlobalHandle block;
    std::vector<int32_t> values;
};

// Runs one loader on page 0 with a recording progress; cancelAt -1 never cancels.
Loaded load(HGLOBAL (*loader)(const char*, int32_t, PlexiProgress*), const std::string& path,
            int32_t cancelAt = -1) {
    Recorder recorder;
    recorder.cancelAt = cancelAt;
    gRecorder = &recorder;
    PlexiProgress progress{sizeof(PlexiProgress), 1, &record, 7, 0, 0};
    Loaded out{qb::GlobalHandle(loader(path.c_str(), 0, &progress)), {}};
    // Cleared straight after the call, so the global never points at this frame's Recorder once
    // load returns.
    gRecorder = nullptr;
    out.values = recorder.values;
    return out;
}

TEST(G4PageData, PlainGroup4PagesComeWithTheirStripAndTheirDibsHeaderAndColours) {
    struct Case {
        const char* what;
        G4File file;
    } cases[] = {
        {"white is zero, 300 dpi", G4File{}},
        {"black is zero, 100 dpi", G4File{75, 20, PHOTOMETRIC_MINISBLACK, 4, 0, 0, 100, {}}},
        {"one row", G4File{9, 1, PHOTOMETRIC_MINISWHITE, 4, 0, 0, 72, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case reuses one scratch path, and each file overwrites the last.
        std::string path = fixtures::ScratchPath("plain.tif");
        ASSERT_TRUE(writeG4(path, c.file));
        std::vector<uint8_t> strip = rawStrip(path);
        ASSERT_FALSE(strip.empty());

        Loaded g4 = load(&Plexi_LoadG4Data, path);
        Loaded dib = load(&Plexi_LoadDIB, path);
        ASSERT_TRUE(g4.block);
        ASSERT_TRUE(dib.block);
        // The block is header, two colours and strip with no padding, so a 40-byte strip gives
        // kPrefix plus 40.
        ASSERT_EQ(GlobalSize(g4.block.get()), kPrefix + strip.size());
        LockedDib d(dib.block.get());
        qb::GlobalLockGuard lock(g4.block.get());
        const auto& h = *static_cast<const qb::BITMAPINFOHEADER*>(lock.data());
        EXPECT_EQ(h.biSize, sizeof(qb::BITMAPINFOHEADER));
        EXPECT_EQ(h.biWidth, int32_t(c.file.width));
        EXPECT_EQ(h.biHeight, int32_t(c.file.height));
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biBitCount, 1);
        EXPECT_EQ(h.biCompression, PLEXI_BI_GROUP4);
        EXPECT_EQ(h.biSizeImage, strip.size());
        EXPECT_EQ(h.biClrUsed, 2u);
        // The resolution is compared with the DIB's rather than with a fixed figure, so both
        // loaders must convert dpi to pixels per metre the same way. The positive check keeps two
        // zero values from passing.
        EXPECT_EQ(h.biXPelsPerMeter, d.header().biXPelsPerMeter);
        EXPECT_EQ(h.biYPelsPerMeter, d.header().biYPelsPerMeter);
        EXPECT_GT(h.biXPelsPerMeter, 0);
        const uint8_t* bytes = lock.bytes();
        for (unsigned i = 0; i < 2; ++i) {
            qb::RGBQUAD mine;
            std::memcpy(&mine, bytes + sizeof h + 4 * i, 4);
            qb::RGBQUAD theirs = d.colour(i);
            EXPECT_EQ(std::memcmp(&mine, &theirs, 4), 0) << "colour " << i;
        }
        EXPECT_EQ(std::vector<uint8_t>(bytes + kPrefix, bytes + kPrefix + strip.size()), strip);
        // The caller's progress runs as it would for the DIB.
        ASSERT_FALSE(g4.values.empty());
        // Only the order of distinct values has to agree, not how often each one repeats.
        EXPECT_EQ(distinct(g4.values), distinct(dib.values));
    }
}

TEST(G4PageData, OtherLayoutsAndDamagedStripsGiveNull) {
    auto fillOrder = [](TIFF* t) { TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB); };
    auto uncompressedMode = [](TIFF* t) {
        TIFFSetField(t, TIFFTAG_GROUP4OPTIONS, GROUP4OPT_UNCOMPRESSED);
    };
    auto palette = [](TIFF* t) {
        // A colour map has two to the power of the bits per sample entries per channel, so two
        // here, and one list serves red, green and blue.
        std::vector<uint16_t> map = {0, 65535};
        TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
    };
    struct Case {
        const char* what;
        G4File file;
        uint16_t patchedTag = 0; // then set to patchedValue in the written file
        uint32_t patchedValue = 0;
    } cases[] = {
        {"Group 3", G4File{61, 37, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3, 0, 0, 300, {}}},
        {"LZW", G4File{61, 37, PHOTOMETRIC_MINISWHITE, COMPRESSION_LZW, 0, 0, 300, {}}},
        {"not compressed", G4File{61, 37, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 0, 0, 300, {}}},
        {"two strips", G4File{61, 37, PHOTOMETRIC_MINISWHITE, 4, 20, 0, 300, {}}},
        {"tiled", G4File{64, 32, PHOTOMETRIC_MINISWHITE, 4, 0, 16, 300, {}}},
        {"low bit first", G4File{61, 37, PHOTOMETRIC_MINISWHITE, 4, 0, 0, 300, fillOrder}},
        {"uncompressed mode",
         G4File{61, 37, PHOTOMETRIC_MINISWHITE, 4, 0, 0, 300, uncompressedMode}},
        {"palette", G4File{61, 37, PHOTOMETRIC_PALETTE, 4, 0, 0, 300, palette}},
        {"strip past the end", G4File{}, TIFFTAG_STRIPBYTECOUNTS, 100000},
        {"strip starts past the end", G4File{}, TIFFTAG_STRIPOFFSETS, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = fixtures::ScratchPath("other.tif");
        ASSERT_TRUE(writeG4(path, c.file));
        // The byte count or offset is raised to 100000, past the end of these small files, and the
        // patched bytes are written back in place.
        if (c.patchedTag) {
            std::vector<uint8_t> bytes = fixtures::ReadBytes(path);
            ASSERT_TRUE(patchTag(bytes, c.patchedTag, c.patchedValue));
            fixtures::WriteBytes(path, bytes);
        }
        Loaded g4 = load(&Plexi_LoadG4Data, path);
        EXPECT_FALSE(g4.block);
        EXPECT_TRUE(g4.values.empty()) << "nothing is reported for a page not handed over";
    }
    // A plain page at the same place is handed over: the layout made the difference.
    std::string plain = fixtures::ScratchPath("other.tif");
    ASSERT_TRUE(writeG4(plain, G4File{}));
    EXPECT_TRUE(qb::GlobalHandle(Plexi_LoadG4Data(plain.c_str(), 0, nullptr)));
}

TEST(G4PageData, CancelsMissingPagesAndUnreadableFilesGiveNullWithoutMessages) {
    std::string path = fixtures::ScratchPath("cancel.tif");
    ASSERT_TRUE(writeG4(path, G4File{}));
    // Exactly one recorded value shows the loader stops at the first cancel and reports nothing
    // after it.
    Loaded cancelled = load(&Plexi_LoadG4Data, path, 0);
    EXPECT_FALSE(cancelled.block);
    EXPECT_EQ(cancelled.values.size(), 1u);

    std::string text = fixtures::ScratchPath("text.tif");
    fixtures::WriteBytes(text, std::vector<uint8_t>(40, 'x'));
    qb::CaptureSinks sinks;
    // The scratch file has one page, so both 1 and -1 name pages it does not have.
    EXPECT_FALSE(qb::GlobalHandle(Plexi_LoadG4Data(path.c_str(), 1, nullptr)));
    EXPECT_FALSE(qb::GlobalHandle(Plexi_LoadG4Data(path.c_str(), -1, nullptr)));
    EXPECT_FALSE(qb::GlobalHandle(Plexi_LoadG4Data(text.c_str(), 0, nullptr)));
    EXPECT_FALSE(qb::GlobalHandle(Plexi_LoadG4Data(nullptr, 0, nullptr)));
    // The DIB load that follows reports the file; the probe before it stays silent.
    EXPECT_TRUE(sinks.messageBoxes().empty());
    // The same unreadable file through Plexi_LoadDIB does raise a message, which shows the capture
    // would have caught one from the probes.
    EXPECT_FALSE(qb::GlobalHandle(Plexi_LoadDIB(text.c_str(), 0, nullptr)));
    EXPECT_FALSE(sinks.messageBoxes().empty());
}

} // namespace
