/*
 * Turns a JPEG into a one-page TIFF that the page importer can read. Convert first reads the JFIF
 * header to learn whether a density is stated. It then has the combiner write by path into a
 * temporary file that is already closed. FixResolution, called on a page loaded from that TIFF,
 * clears the resolution when the JPEG stated none.
 */
#include "imaging/jpeg_as_tiff.h"

#include "imaging/image_library.h"

#include "platform/dib.h"
#include "platform/file_io.h"

#include <cstdio>
#include <cstring>

namespace qbsupport {
namespace {

constexpr std::size_t kJfifHeaderBytes = 14; // SOI, APP0 marker and length, "JFIF\0", version, unit

// The JFIF header's density unit: 1 dots per inch, 2 per centimetre; 0 is an aspect ratio.
bool statesResolution(const unsigned char* header) {
    // APP0 must follow SOI directly at bytes 2 and 3, and the 5-byte comparison includes the
    // identifier's terminating zero.
    return header[2] == 0xff && header[3] == 0xe0 && std::memcmp(header + 6, "JFIF", 5) == 0 &&
           (header[13] == 1 || header[13] == 2);
}

bool readHeader(const char* path, unsigned char (&header)[kJfifHeaderBytes]) {
    qb::StdioFile file(std::fopen(path, "rb"));
    return file && std::fread(header, 1, kJfifHeaderBytes, file.get()) == kJfifHeaderBytes;
}

} // namespace

bool JpegAsTiff::IsJpeg(const char* path) {
    unsigned char header[kJfifHeaderBytes] = {};
    qb::StdioFile file(std::fopen(path, "rb"));
    // Only the SOI marker is checked, so a JPEG without a JFIF header still counts.
    return file && std::fread(header, 1, 2, file.get()) == 2 && header[0] == 0xff &&
           header[1] == 0xd8;
}

bool JpegAsTiff::Convert(const char* jpegPath) {
    unsigned char header[kJfifHeaderBytes] = {};
    statesResolution_ = readHeader(jpegPath, header) && statesResolution(header);
    tiff_ = qb::TempFile::Create("qbsupport-jpeg-");
    if (!tiff_)
        return false;
    tiff_->Close();
    const char* inputs[] = {jpegPath, nullptr};
    return ImageCombine(tiff_->path().c_str(), inputs, nullptr) != 0;
}

void JpegAsTiff::FixResolution(HGLOBAL dib) const {
    if (statesResolution_ || !dib || GlobalSize(dib) < sizeof(qb::BITMAPINFOHEADER))
        return;
    qb::GlobalLockGuard lock(dib);
    if (!lock.data())
        return;
    qb::BITMAPINFOHEADER header;
    std::memcpy(&header, lock.bytes(), sizeof header);
    header.biXPelsPerMeter = 0;
    header.biYPelsPerMeter = 0;
    std::memcpy(lock.bytes(), &header, sizeof header);
}

} // namespace qbsupport
