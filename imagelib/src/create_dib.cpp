#include "page_loading.h"

#include "platform/dib.h"

#include <cstring>

namespace plexi {
namespace {

// A DIB larger than this is refused before allocating: no page we handle comes near it, and a
// damaged header must not make us reserve gigabytes.
constexpr uint64_t kMaxDibBytes = uint64_t(1) << 30;

unsigned dibBitCount(unsigned requestedBits) {
    if (requestedBits <= 1)
        return 1;
    if (requestedBits <= 4)
        return 4;
    if (requestedBits <= 8)
        return 8;
    return 24; // deeper requests are converted to 24 bits by the loaders, never 4
}

} // namespace

HGLOBAL CreateDib(int64_t width, int64_t height, unsigned requestedBits, DibRows rows) {
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
        return nullptr;
    unsigned bits = dibBitCount(requestedBits);
    uint64_t stride = qb::DibRowStride(width, bits);
    uint64_t tableBytes = bits <= 8 ? 4u << bits : 0;
    if (stride > kMaxDibBytes / static_cast<uint64_t>(height))
        return nullptr;
    uint64_t total = sizeof(qb::BITMAPINFOHEADER) + tableBytes + stride * height;
    if (total > kMaxDibBytes)
        return nullptr;

    qb::BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = static_cast<int32_t>(width);
    header.biHeight = static_cast<int32_t>(height);
    header.biPlanes = 1;
    header.biBitCount = static_cast<uint16_t>(bits);
    header.biCompression = qb::BI_RGB;
    // Without row padding, as callers of the original library expect.
    header.biSizeImage = static_cast<uint32_t>(static_cast<uint64_t>(width) * bits * height / 8);

    // Zeroing a page that the decoder overwrites anyway costs a full extra pass over it.
    unsigned flags = GMEM_MOVEABLE | (rows == DibRows::Zeroed ? GMEM_ZEROINIT : 0);
    HGLOBAL dib = GlobalAlloc(flags, static_cast<size_t>(total));
    if (!dib)
        return nullptr;
    qb::GlobalLockGuard lock(dib);
    std::memset(lock.bytes(), 0, sizeof header + tableBytes);
    std::memcpy(lock.data(), &header, sizeof header);
    return dib;
}

} // namespace plexi
