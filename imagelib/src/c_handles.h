// Owners of the C handles the library holds: libtiff files, open options and RGBA readers, libjpeg
// decoders, and file mappings. Descriptors and stdio streams are owned by qb::UniqueFd and
// qb::StdioFile (platform/file_io.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <tiffio.h>
#include <utility>
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

namespace plexi {

struct TiffCloser {
    void operator()(TIFF* tiff) const {
        if (tiff)
            TIFFClose(tiff);
    }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

struct TiffOpenOptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
using TiffOpenOptionsHandle = std::unique_ptr<TIFFOpenOptions, TiffOpenOptionsFree>;

// Ends an RGBA reader that TIFFRGBAImageBegin set up (the record itself is the caller's).
struct TiffRgbaImageEnd {
    void operator()(TIFFRGBAImage* image) const { TIFFRGBAImageEnd(image); }
};
using TiffRgbaImageHandle = std::unique_ptr<TIFFRGBAImage, TiffRgbaImageEnd>;

// Destroys a libjpeg decoder kept in a caller's plain-data job. It must live in a frame that the
// decoder's error jump never leaves (the caller of the function that calls setjmp); destroying a
// decoder twice, or one never created (zeroed), is harmless.
class JpegDecoderGuard {
public:
    explicit JpegDecoderGuard(jpeg_decompress_struct* decoder) : decoder_(decoder) {}
    JpegDecoderGuard(const JpegDecoderGuard&) = delete;
    JpegDecoderGuard& operator=(const JpegDecoderGuard&) = delete;
    ~JpegDecoderGuard() {
        if (decoder_)
            jpeg_destroy_decompress(decoder_);
    }

private:
    jpeg_decompress_struct* decoder_;
};

// A read-only mapping of a file's bytes, unmapped when this goes.
class FileMapping {
public:
    FileMapping() = default;
    // Maps `size` bytes of `fd` from its start, with every page filled in at once when
    // `populate`; empty when that fails.
    static FileMapping Map(int fd, size_t size, bool populate = false);
    FileMapping(FileMapping&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    FileMapping& operator=(FileMapping&& other) noexcept {
        if (this == &other)
            return *this;
        FileMapping gone(std::move(*this));
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;
    ~FileMapping();

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    FileMapping(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

} // namespace plexi
