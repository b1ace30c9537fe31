// Group 4 through libtiff: the rows go into a one-strip TIFF held in memory, and the strip's
// bytes are the stream data. libtiff calls back into C functions here, which never throw.
#include "images/encoders.h"

#include "core/error_text.h"
#include "handles/c_handles.h"
#include "platform/sinks.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace qbhost::images {
namespace {

// The in-memory file behind the TIFF handle.
struct MemoryFile {
    // bytes grows as libtiff writes. position is the current offset and can sit past the end after
    // a seek. message keeps the most recent libtiff error text.
    std::vector<std::uint8_t> bytes;
    std::uint64_t position = 0;
    char message[256] = {};
};

tmsize_t memRead(thandle_t h, void* buffer, tmsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    // A read at or past the end returns 0. A read near the end returns only the bytes that remain.
    if (size < 0 || f->position >= f->bytes.size())
        return 0;
    std::size_t n =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(size), f->bytes.size() - f->position);
    std::memcpy(buffer, f->bytes.data() + f->position, n);
    f->position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t memWrite(thandle_t h, void* buffer, tmsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    if (size < 0)
        return -1;
    // Writing past the end grows the buffer first; any gap left by an earlier seek is zero-filled
    // by resize. Allocation failure is turned into -1, so no C++ exception crosses back into
    // libtiff.
    std::uint64_t end = f->position + static_cast<std::uint64_t>(size);
    try {
        if (end > f->bytes.size())
            f->bytes.resize(end);
    } catch (const std::exception&) {
        return -1;
    }
    std::memcpy(f->bytes.data() + f->position, buffer, static_cast<std::size_t>(size));
    f->position = end;
    return size;
}

toff_t memSeek(thandle_t h, toff_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    // Any whence other than SEEK_CUR or SEEK_END counts from 0. For example, SEEK_END with offset
    // 0 on a 100-byte file gives 100.
    std::uint64_t base = whence == SEEK_CUR   ? f->position
                         : whence == SEEK_END ? f->bytes.size()
                                              : 0;
    f->position = base + offset;
    return f->position;
}

// Nothing to release: the buffer belongs to the MemoryFile, not the TIFF handle.
int memClose(thandle_t) {
    return 0;
}
toff_t memSize(thandle_t h) {
    return static_cast<MemoryFile*>(h)->bytes.size();
}
// Returning 0 tells libtiff the file cannot be mapped, so it uses the read callback instead.
int noMap(thandle_t, void**, toff_t*) {
    return 0;
}
void noUnmap(thandle_t, void*, toff_t) {}

// Formats "module: message" into the fixed buffer, truncating long text. A later error overwrites
// an earlier one, so fail reports the last.
int keepError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* f = static_cast<MemoryFile*>(user);
    int n = std::snprintf(f->message, sizeof(f->message), "%s: ", module ? module : "tiff");
    if (n > 0 && static_cast<std::size_t>(n) < sizeof(f->message))
        std::vsnprintf(f->message + n, sizeof(f->message) - static_cast<std::size_t>(n), fmt, ap);
    return 1;
}
// Warnings are discarded; only errors are kept for fail.
int dropWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// Logs the kept libtiff message, if there is one, then raises kGeneral.
[[noreturn]] void fail(const MemoryFile& file) {
    if (file.message[0] != '\0')
        qb::OutputDebugString(std::string("Group 4 encoder: ") + file.message);
    Raise(qbapi::err::kGeneral);
}

ScopedTiff openMemoryTiff(MemoryFile& file) {
    // The options only need to live through the open call. The handlers receive &file, so file
    // must outlive the returned handle.
    ScopedTiffOpenOptions options(TIFFOpenOptionsAlloc());
    if (!options)
        Raise(qbapi::err::kNoMemory);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &keepError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &dropWarning, &file);
    ScopedTiff tif(TIFFClientOpenExt("g4", "w", &file, memRead, memWrite, memSeek, memClose,
                                     memSize, noMap, noUnmap, options.get()));
    if (!tif)
        fail(file);
    return tif;
}

void setFields(TIFF* tif, const MemoryFile& file, std::uint32_t width, std::uint32_t height) {
    // The && chain stops at the first rejected field. MINISWHITE makes 1 bits black. ROWSPERSTRIP
    // equal to height gives a single strip, which is why stripBytes reads only index 0.
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) &&
              TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height) &&
              TIFFSetField(tif, TIFFTAG_GROUP4OPTIONS, 0);
    if (!ok)
        fail(file);
}

// The strip's bytes, once libtiff has flushed them into the memory file.
std::string stripBytes(TIFF* tif, const MemoryFile& file) {
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    // TIFFFlushData pushes the encoded strip into the memory file, so the offsets and counts read
    // next describe bytes that are already there.
    if (!TIFFFlushData(tif) || !TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) ||
        !TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) || !offsets || !counts)
        fail(file);
    // The check is written as a subtraction so that offset plus count cannot overflow. With 1000
    // bytes and offset 8, a count of 992 passes and 993 raises.
    if (offsets[0] > file.bytes.size() || counts[0] > file.bytes.size() - offsets[0])
        Raise(qbapi::err::kGeneral);
    const char* start = reinterpret_cast<const char*>(file.bytes.data()) + offsets[0];
    return std::string(start, static_cast<std::size_t>(counts[0]));
}

} // namespace

std::string EncodeCcittG4(PixelRows& rows, std::uint32_t width, bool blackIs1) {
    // file is declared before tif, so the TIFF handle is closed before the buffer its callbacks
    // use is destroyed.
    MemoryFile file;
    // The reservation is only a starting size. For example, 2000-byte rows × 3000 rows give 750000
    // + 4096 bytes; writes grow the buffer beyond that if needed.
    file.bytes.reserve(rows.rowBytes() * rows.rowCount() / 8 + 4096);
    ScopedTiff tif = openMemoryTiff(file);
    setFields(tif.get(), file, width, rows.rowCount());
    // The fax coder takes 1 bits as black.
    std::vector<std::uint8_t> row(rows.rowBytes());
    for (std::uint32_t r = 0; r < rows.rowCount(); ++r) {
        rows.next(row.data());
        // Every byte is inverted, padding bits past width included.
        if (!blackIs1)
            for (auto& b : row)
                b = static_cast<std::uint8_t>(~b);
        // Rows are written strictly in order, r from 0, as a one-strip file needs.
        if (TIFFWriteScanline(tif.get(), row.data(), r, 0) < 0)
            fail(file);
    }
    // The strip is copied out while tif is still open; the handle is closed when the function
    // returns.
    return stripBytes(tif.get(), file);
}

} // namespace qbhost::images
