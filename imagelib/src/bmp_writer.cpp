/*
 * Turns a packed DIB held in a global memory block into a BMP file. WriteBmpFile checks that the
 * block holds the whole DIB its header describes, builds the 14-byte file header that goes in
 * front of it, and writes both through an OutputFile that replaces the target only on Commit.
 * Plexi_SaveBMP loads one TIFF page as a DIB, keeps it in a qb::GlobalHandle and passes it to
 * WriteBmpFile, with any exception turned into 0.
 */
#include "bmp_writer.h"
#include "export_guard.h"
#include "output_file.h"

#include "platform/dib.h"
#include "platform/file_io.h"

#include <cstring>
#include <optional>

namespace plexi {
namespace {

// Stores the low 16 bits little-endian, the byte order of BMP headers: 0x1234 is written as 34
// then 12.
void put16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
    put16(at, value & 0xFFFF);
    put16(at + 2, value >> 16);
}

} // namespace

int WriteBmpFile(HGLOBAL dib, const char* path) {
    if (!path || !*path)
        return 0;
    qb::GlobalLockGuard lock(dib);
    if (!lock.data())
        return 0;
    size_t blockBytes = GlobalSize(dib);
    qb::BITMAPINFOHEADER header;
    // The upper bound keeps blockBytes + 14, the file size stored in a 32-bit field, from
    // overflowing.
    if (blockBytes < sizeof header || blockBytes > UINT32_MAX - 14)
        return 0;
    std::memcpy(&header, lock.data(), sizeof header);
    if (!qb::DibFitsIn(header, blockBytes))
        return 0;

    // The pixel offset follows the colour table the block really holds: 2^bits entries when
    // biClrUsed is 0, which is what 54 + 4 x biClrUsed gives whenever biClrUsed is set.
    uint8_t fileHeader[14] = {'B', 'M'};
    // Offset 2 holds the whole file size and offset 10 the pixel data offset; a 1000-byte block
    // gives 1014. Bytes 6 to 9 stay zero from the initializer.
    put32(fileHeader + 2, static_cast<uint32_t>(blockBytes + 14));
    put32(fileHeader + 10, static_cast<uint32_t>(14 + qb::DibPixelOffset(header)));

    std::optional<OutputFile> file = OutputFile::Begin(path, Replace::Allowed);
    if (!file || !qb::WriteAll(file->fd(), fileHeader, sizeof fileHeader) ||
        !qb::WriteAll(file->fd(), lock.bytes(), blockBytes))
        return 0;
    // Every early return above skips Commit, so a failed write leaves any existing file untouched.
    return file->Commit() ? 1 : 0;
}

} // namespace plexi

extern "C" int32_t Plexi_SaveBMP(const char* tiffPath, int32_t page, const char* bmpPath) {
    return plexi::TrapExport<int32_t>(0, [&]() -> int32_t {
        // Loaded with a null progress record, so no progress is reported while saving.
        qb::GlobalHandle dib(Plexi_LoadDIB(tiffPath, page, nullptr));
        if (!dib)
            return 0;
        return plexi::WriteBmpFile(dib.get(), bmpPath);
    });
}
