// A memory device context with a 24-bit DIB section selected, every byte of it `fill` at first,
// for tests that draw and then read back device pixels.
#pragma once

#include "platform/device_context.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace qbtest {

struct MemoryCanvas {
    HDC dc = qb::CreateCompatibleDC(nullptr);
    HBITMAP bitmap = nullptr;
    HBITMAP previous = nullptr;
    MemoryCanvas(int width, int height, uint8_t fill) {
        qb::BITMAPINFOHEADER h{};
        h.biSize = sizeof h;
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = 24;
        void* bits = nullptr;
        bitmap = qb::CreateDIBSection(dc, &h, qb::DIB_RGB_COLORS, &bits);
        std::memset(bits, fill, qb::DibImageBytes(h));
        previous = qb::SelectObject(dc, bitmap);
    }
    MemoryCanvas(const MemoryCanvas&) = delete;
    MemoryCanvas& operator=(const MemoryCanvas&) = delete;
    ~MemoryCanvas() {
        qb::SelectObject(dc, previous);
        qb::DeleteObject(bitmap);
        qb::DeleteDC(dc);
    }
    // B,G,R at device (x, y), y from the top.
    std::vector<int> at(int x, int y) const {
        qb::SurfaceView s = qb::DCSurface(dc);
        const uint8_t* p = s.bits + (s.height - 1 - y) * s.stride + 3 * x;
        return {p[0], p[1], p[2]};
    }
};

} // namespace qbtest
