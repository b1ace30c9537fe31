/*
 * Writes a device-independent bitmap held in memory, a BITMAPINFOHEADER followed by its pixels, to
 * disk as BMP or PNG, chosen by the file name's extension. Both writers first check the header
 * against the buffer size. They then hand a writing callback to WriteReplacing. That puts the new
 * file in place only after the callback, the flush and the close have all succeeded, so a failure
 * leaves any old file as it was.
 */
#include "client/bitmap_file.h"

#include "platform/dib.h"
#include "platform/file_io.h"
#include "platform/replace_file.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <png.h>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace qbclient {
namespace {

bool ReadHeader(const uint8_t* dib, std::size_t size, qb::BITMAPINFOHEADER* header,
                std::string* error) {
    if (size < sizeof *header) {
        *error = "bitmap too short";
        return false;
    }
    // memcpy is used rather than a cast because the buffer need not be aligned for the header
    // type.
    std::memcpy(header, dib, sizeof *header);
    if (!qb::DibFitsIn(*header, size)) {
        *error = "bitmap header does not match its data";
        return false;
    }
    return true;
}

// All libpng calls happen here, below the setjmp: its error exit jumps back over C frames only.
bool EncodePng(FILE* file, const uint8_t* pixels, std::size_t stride, int width, int height,
               bool bottomUp, uint8_t* row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // setjmp returns nonzero when a libpng error jumps back here; both structures are freed on
    // that path.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // Rows are padded to `stride` bytes. A bottom-up bitmap stores its top row last, so with
        // height 3, output row 0 reads stored row 2.
        const uint8_t* source =
            pixels + stride * static_cast<std::size_t>(bottomUp ? height - 1 - y : y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = source[3 * x + 2]; // blue-green-red to red-green-blue
            row[3 * x + 1] = source[3 * x + 1];
            row[3 * x + 2] = source[3 * x];
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Writes the file through stdio into a replacement of `path`, which takes the old file's place
// only when `write` succeeded and everything is on disk.
bool WriteReplacing(const std::string& path,
                    const std::function<bool(FILE* out, std::string* error)>& write,
                    std::string* error) {
    int failure = 0;
    std::optional<qb::ReplacementFile> file = qb::ReplacementFile::Create(path, failure);
    if (!file) {
        *error = path + ": " + qb::ReplaceErrorText(failure);
        return false;
    }
    // fclose closes the descriptor it owns, so stdio gets a duplicate and the replacement keeps
    // its own descriptor for Commit.
    int fd = dup(file->fd());
    qb::StdioFile out(fd >= 0 ? fdopen(fd, "wb") : nullptr);
    if (!out) {
        *error = path + ": " + std::strerror(errno);
        // fdopen failed, so the duplicate has no owner yet and is closed here.
        if (fd >= 0)
            close(fd);
        return false;
    }
    if (!write(out.get(), error))
        return false;
    // A full disk may show only when the data go out.
    if (std::fflush(out.get()) != 0 || std::fclose(out.release()) != 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    // Commit runs only after the data have been flushed and closed without error.
    if ((failure = file->Commit()) != 0) {
        *error = path + ": " + qb::ReplaceErrorText(failure);
        return false;
    }
    return true;
}

} // namespace

bool WriteBmpFile(const std::string& path, const uint8_t* dib, std::size_t size,
                  std::string* error) {
    qb::BITMAPINFOHEADER header;
    if (!ReadHeader(dib, size, &header, error))
        return false;
    // The DIB is written whole: everything from its header up to the pixel offset, plus the pixel
    // data, as the platform helpers measure them.
    std::size_t dibBytes = qb::DibPixelOffset(header) + qb::DibImageBytes(header);
    qb::BITMAPFILEHEADER file{};
    file.bfType = 0x4D42; // "BM"
    file.bfSize = static_cast<uint32_t>(sizeof file + dibBytes);
    // The file header comes first, so the pixel offset in the file is the offset within the DIB
    // shifted by the file header's size.
    file.bfOffBits = static_cast<uint32_t>(sizeof file + qb::DibPixelOffset(header));
    return WriteReplacing(
        path,
        [&](FILE* out, std::string* problem) {
            if (std::fwrite(&file, sizeof file, 1, out) == 1 &&
                std::fwrite(dib, 1, dibBytes, out) == dibBytes)
                return true;
            *problem = path + ": " + std::strerror(errno);
            return false;
        },
        error);
}

bool WritePngFile(const std::string& path, const uint8_t* dib, std::size_t size,
                  std::string* error) {
    qb::BITMAPINFOHEADER header;
    if (!ReadHeader(dib, size, &header, error))
        return false;
    if (header.biBitCount != 24 || header.biCompression != qb::BI_RGB) {
        *error = "only 24-bit bitmaps can be written as PNG";
        return false;
    }
    // A negative height marks a top-down bitmap; either way the magnitude is the row count.
    int height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    // The RGB row buffer is made here, outside the setjmp region, so libpng's error jump skips no
    // C++ destructor.
    std::vector<uint8_t> row(3 * static_cast<std::size_t>(header.biWidth));
    return WriteReplacing(
        path,
        [&](FILE* out, std::string* problem) {
            if (EncodePng(out, dib + qb::DibPixelOffset(header),
                          qb::DibRowStride(header.biWidth, 24), header.biWidth, height,
                          header.biHeight > 0, row.data()))
                return true;
            *problem = path + ": PNG writing failed";
            return false;
        },
        error);
}

namespace {

bool endsWith(const std::string& path, const char* extension) {
    // Compares the last four characters without regard to case, so "A.PNG" counts; names shorter
    // than four characters never match.
    return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, extension) == 0;
}

} // namespace

bool IsBitmapFileName(const std::string& path) {
    return endsWith(path, ".bmp") || endsWith(path, ".png");
}

bool WriteBitmapFile(const std::string& path, const uint8_t* dib, std::size_t size,
                     std::string* error) {
    bool png = endsWith(path, ".png");
    // Any name not ending in .png, whatever its extension, is written as BMP.
    return png ? WritePngFile(path, dib, size, error) : WriteBmpFile(path, dib, size, error);
}

} // namespace qbclient
