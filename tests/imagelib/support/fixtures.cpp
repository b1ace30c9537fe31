/*
 * Writes the inputs for the image tests and reads back what the library produces: TIFF pages built
 * from a TiffPage description, JPEG files through libjpeg with a hook for the caller's encoder
 * settings, raw byte files, and the output of shell commands. Every scratch path sits in one
 * temporary folder, made on the first call to ScratchPath and emptied when the process ends.
 * LockedDib keeps a DIB handle locked for its own lifetime and reads the header, the colour table
 * and the bottom-up rows, so callers can address rows top first.
 */
#include "fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace fixtures {
namespace {

// A folder of its own per test process, emptied and removed when the process ends.
class ScratchFolder {
public:
    // The folder goes under TMPDIR when that is set and non-empty, else /tmp; mkdtemp replaces the
    // six X characters in place, which is why it gets a writable copy of the pattern. When mkdtemp
    // fails, path_ stays empty and the destructor does nothing.
    ScratchFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/plexi-test-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()))
            path_ = buffer.data();
    }
    ~ScratchFolder() {
        if (path_.empty())
            return;
        // Each entry except "." and ".." is unlinked first, because rmdir only removes an empty
        // folder.
        if (DIR* dir = opendir(path_.c_str())) {
            while (dirent* entry = readdir(dir))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    unlink((path_ + "/" + entry->d_name).c_str());
            closedir(dir);
        }
        rmdir(path_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The folder is a function-local static, so it is created on the first call and destroyed at
// process exit, after every test that used it.
const std::string& scratchFolder() {
    static ScratchFolder folder;
    return folder.path();
}

bool writePage(TIFF* tiff, const TiffPage& page) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, page.bitsPerSample);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, page.samplesPerPixel);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, page.photometric);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, page.compression);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, page.planar);
    // A four-sample RGB page marks its fourth sample as unassociated alpha.
    if (page.samplesPerPixel == 4 && page.photometric == PHOTOMETRIC_RGB) {
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (page.resolution) {
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, *page.resolution);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, *page.resolution);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    if (!page.red.empty())
        TIFFSetField(tiff, TIFFTAG_COLORMAP, page.red.data(), page.green.data(), page.blue.data());
    // JPEGCOLORMODE_RGB makes libtiff's JPEG codec accept RGB rows and do the YCbCr conversion
    // itself.
    if (page.compression == COMPRESSION_JPEG && page.photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);

    // A separate-plane page keeps each sample in its own block of `height` rows, one block after
    // another in `samples`. A contiguous page interleaves every sample in a single block. rowBytes
    // rounds bits up to whole bytes: 5 one-bit pixels give (5+7)/8 = 1 byte.
    unsigned planes = page.planar == PLANARCONFIG_SEPARATE ? page.samplesPerPixel : 1;
    size_t samplesPerRow = page.planar == PLANARCONFIG_SEPARATE ? 1 : page.samplesPerPixel;
    size_t rowBytes = (size_t(page.width) * page.bitsPerSample * samplesPerRow + 7) / 8;
    // A sample buffer that is too short fails here, before any strip or tile is written.
    if (page.samples.size() < rowBytes * page.height * planes)
        return false;
    if (page.tileSize) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, page.tileSize);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, page.tileSize);
        // TIFFTileSize reads the tile tags set just above, so those tags must be set first.
        std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tiff)));
        size_t tileRow = (size_t(page.tileSize) * page.bitsPerSample * samplesPerRow + 7) / 8;
        for (unsigned plane = 0; plane < planes; ++plane)
            for (uint32_t ty = 0; ty < page.height; ty += page.tileSize)
                for (uint32_t tx = 0; tx < page.width; tx += page.tileSize) {
                    // The tile is zeroed first, so any part of a tile that reaches past the right
                    // or bottom edge of the page is written as zero.
                    std::fill(tile.begin(), tile.end(), 0);
                    for (uint32_t y = 0; y < page.tileSize && ty + y < page.height; ++y) {
                        // xBytes is the byte offset of the tile's first column within a row, and n
                        // clips the copy for the last tile column. For 20 pixels of 8-bit RGB in
                        // 16-pixel tiles: rowBytes 60, tileRow 48, the second tile has xBytes 48
                        // and n = min(48, 12) = 12.
                        size_t xBytes = (size_t(tx) * page.bitsPerSample * samplesPerRow) / 8;
                        size_t n = std::min(tileRow, rowBytes - xBytes);
                        std::memcpy(
                            &tile[y * tileRow],
                            &page.samples[(plane * page.height + ty + y) * rowBytes + xBytes], n);
                    }
                    if (TIFFWriteTile(tiff, tile.data(), tx, ty, 0, uint16_t(plane)) < 0)
                        return false;
                }
    } else {
        // With no rowsPerStrip given, the whole page is one strip.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP,
                     page.rowsPerStrip ? page.rowsPerStrip : page.height);
        for (unsigned plane = 0; plane < planes; ++plane)
            for (uint32_t y = 0; y < page.height; ++y) {
                // The row is copied because TIFFWriteScanline takes a non-const buffer.
                std::vector<uint8_t> row(&page.samples[(plane * page.height + y) * rowBytes],
                                         &page.samples[(plane * page.height + y) * rowBytes] +
                                             rowBytes);
                if (TIFFWriteScanline(tiff, row.data(), y, uint16_t(plane)) < 0)
                    return false;
            }
    }
    // Each page ends with its own directory, so the pages passed to WriteTiff become successive
    // pages of one file.
    return TIFFWriteDirectory(tiff) != 0;
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

} // namespace

TiffPage Page(uint32_t width, uint32_t height, uint16_t photometric, uint16_t bitsPerSample,
              uint16_t samplesPerPixel) {
    TiffPage page;
    page.width = width;
    page.height = height;
    page.photometric = photometric;
    page.bitsPerSample = bitsPerSample;
    page.samplesPerPixel = samplesPerPixel;
    return page;
}

void BlackColourMap(TiffPage& page) {
    page.red.assign(size_t(1) << page.bitsPerSample, 0);
    page.green = page.blue = page.red;
}

std::string ScratchPath(const std::string& name) {
    return scratchFolder() + "/" + name;
}

bool WriteTiff(const std::string& path, const std::vector<TiffPage>& pages, const char* mode) {
    // The closer calls TIFFClose on every return. Writing stops at the first page that fails, and
    // the pages already written stay in the file.
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(path.c_str(), mode));
    if (!tiff)
        return false;
    for (const TiffPage& page : pages)
        if (!writePage(tiff.get(), page))
            return false;
    return true;
}

bool EncodeJpeg(const std::string& path, uint32_t width, uint32_t height, int components,
                const std::vector<uint8_t>& samples,
                const std::function<void(jpeg_compress_struct&)>& adjust) {
    // Samples shorter than width × height × components are rejected before the file is created.
    if (samples.size() < size_t(width) * height * components)
        return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct encoder;
    jpeg_error_mgr errors;
    encoder.err = jpeg_std_error(&errors);
    jpeg_create_compress(&encoder);
    jpeg_stdio_dest(&encoder, file);
    encoder.image_width = width;
    encoder.image_height = height;
    encoder.input_components = components;
    // One component maps to greyscale, three to RGB, and any other count to CMYK.
    encoder.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    // jpeg_set_defaults depends on in_color_space, so it has to follow it. The caller's adjust
    // runs after the defaults so that its settings are not overwritten.
    jpeg_set_defaults(&encoder);
    adjust(encoder);
    jpeg_start_compress(&encoder, TRUE);
    while (encoder.next_scanline < height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(&samples[size_t(encoder.next_scanline) * width * components]);
        jpeg_write_scanlines(&encoder, &row, 1);
    }
    jpeg_finish_compress(&encoder);
    jpeg_destroy_compress(&encoder);
    return std::fclose(file) == 0;
}

bool WriteJpeg(const std::string& path, uint32_t width, uint32_t height, int components,
               const std::vector<uint8_t>& samples, bool adobeCmyk, bool ycck) {
    // Quality is fixed at 95. The Adobe marker is only set for four components, and YCCK only when
    // that marker is also wanted.
    return EncodeJpeg(path, width, height, components, samples, [&](jpeg_compress_struct& e) {
        jpeg_set_quality(&e, 95, TRUE);
        if (components == 4)
            e.write_Adobe_marker = adobeCmyk ? TRUE : FALSE;
        if (components == 4 && adobeCmyk && ycck)
            jpeg_set_colorspace(&e, JCS_YCCK);
    });
}

CommandRun RunCommand(const std::string& command) {
    CommandRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[512];
    size_t n;
    // The command's whole output is read to end of file before pclose, which waits for the command
    // to finish.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.out.append(buffer, n);
    int status = ::pclose(pipe);
    // A command ended by a signal gets status -1, the same as when popen itself fails.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::vector<uint8_t> SolidRgb(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> samples;
    samples.reserve(size_t(width) * height * 3);
    for (size_t i = 0; i < size_t(width) * height; ++i)
        samples.insert(samples.end(), {r, g, b});
    return samples;
}

// data_ is null when GlobalLock fails, and the destructor only unlocks a successful lock.
LockedDib::LockedDib(HGLOBAL dib)
    : dib_(dib), data_(static_cast<const uint8_t*>(GlobalLock(dib))),
      header_(reinterpret_cast<const qb::BITMAPINFOHEADER*>(data_)) {}

LockedDib::~LockedDib() {
    if (data_)
        GlobalUnlock(dib_);
}

qb::RGBQUAD LockedDib::colour(unsigned index) const {
    qb::RGBQUAD entry;
    // The colour table starts right after the header's biSize bytes, with four bytes per entry.
    std::memcpy(&entry, data_ + header_->biSize + 4 * index, 4);
    return entry;
}

const uint8_t* LockedDib::row(uint32_t y) const {
    size_t stride = qb::DibRowStride(header_->biWidth, header_->biBitCount);
    // Depths of up to 8 bits carry a table of 2^bits four-byte entries, so 8 bits give 4 << 8 =
    // 1024 bytes. Rows are stored bottom-up, so with biHeight 7, y 0 is the seventh stored row.
    size_t tableBytes = header_->biBitCount <= 8 ? 4u << header_->biBitCount : 0;
    return data_ + header_->biSize + tableBytes + (header_->biHeight - 1 - y) * stride;
}

unsigned LockedDib::index(uint32_t x, uint32_t y) const {
    const uint8_t* r = row(y);
    switch (header_->biBitCount) {
    case 1:
        // At 1 bit the leftmost pixel sits in the top bit: x 9 is byte 1 shifted right by 6. At 4
        // bits an even x takes the high nibble.
        return (r[x / 8] >> (7 - x % 8)) & 1;
    case 4:
        return (r[x / 2] >> (x % 2 ? 0 : 4)) & 15;
    default:
        return r[x];
    }
}

qb::RGBQUAD LockedDib::pixel(uint32_t x, uint32_t y) const {
    if (header_->biBitCount <= 8)
        return colour(index(x, y));
    // Pixels deeper than 8 bits are copied into the RGBQUAD's first three fields in the order they
    // are stored, with the fourth field zero.
    const uint8_t* p = row(y) + 3 * x;
    return qb::RGBQUAD{p[0], p[1], p[2], 0};
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    // The file is read whole as bytes, giving an empty vector when it cannot be opened.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace fixtures
