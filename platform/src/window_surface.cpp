/*
 * Shares a window's pixels between processes through a named file mapping, "surface-<window
 * value>". Publish creates the mapping, writes a 32-byte header holding the magic, width, height
 * and stride, and fills every row byte with 0xFF. Open maps an existing surface and accepts it
 * only when its header agrees with the mapping's size. Either one returns a surface with no view
 * on failure, with the reason in *error when error is given. view() points past the header and
 * recomputes the stride for 24-bit rows.
 */
#include "platform/window_surface.h"

#include "platform/dib.h"

#include <cstring>

namespace qb {
namespace {

// What precedes the rows in the mapping; the pixels start at offset 32.
struct SurfaceHeader {
    // The magic is compared byte for byte and carries no NUL.
    char magic[8];
    int32_t width;
    int32_t height;
    uint64_t stride;
    uint64_t reserved;
};
static_assert(sizeof(SurfaceHeader) == 32, "surface header is 32 bytes");
constexpr char kMagic[8] = {'Q', 'B', 'S', 'U', 'R', 'F', '0', '1'};

std::string MappingName(HWND window) {
    return "surface-" + std::to_string(HwndToValue(window));
}

// The int64_t parameters let both the caller's int and the header's int32_t fields be checked
// through one function.
bool SizeOk(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= WindowSurface::kMaxSide &&
           height <= WindowSurface::kMaxSide;
}

} // namespace

WindowSurface WindowSurface::Publish(HWND window, int width, int height, std::string* error) {
    WindowSurface surface;
    if (!window || !SizeOk(width, height)) {
        if (error)
            *error = "bad window or surface size";
        return surface;
    }
    size_t stride = DibRowStride(width, 24);
    // Both sides were bounded by kMaxSide before this multiplication.
    size_t bytes = sizeof(SurfaceHeader) + stride * size_t(height);
    surface.mapping_ = FileMapping::Create(MappingName(window), bytes, error);
    if (!surface.mapping_)
        return surface;
    surface.view_ = surface.mapping_.Map(error);
    if (!surface.view_)
        return WindowSurface{};
    SurfaceHeader header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.width = width;
    header.height = height;
    header.stride = stride;
    std::memcpy(surface.view_.data(), &header, sizeof header);
    std::memset(surface.view_.data() + sizeof header, 0xFF, stride * size_t(height));
    surface.width_ = width;
    surface.height_ = height;
    return surface;
}

WindowSurface WindowSurface::Open(HWND window, std::string* error) {
    WindowSurface surface;
    if (!window) {
        if (error)
            *error = "no window";
        return surface;
    }
    surface.mapping_ = FileMapping::Open(MappingName(window), error);
    if (!surface.mapping_)
        return surface;
    MappedView view = surface.mapping_.Map(error);
    if (!view)
        return WindowSurface{};
    SurfaceHeader header{};
    bool ok = view.size() >= sizeof header;
    if (ok)
        std::memcpy(&header, view.data(), sizeof header);
    ok = ok && std::memcmp(header.magic, kMagic, sizeof kMagic) == 0 &&
         SizeOk(header.width, header.height) && header.stride == DibRowStride(header.width, 24) &&
         header.stride * uint64_t(header.height) <= view.size() - sizeof header;
    if (!ok) {
        if (error)
            *error = "the window's surface is damaged";
        return WindowSurface{};
    }
    surface.view_ = std::move(view);
    surface.width_ = header.width;
    surface.height_ = header.height;
    return surface;
}

SurfaceView WindowSurface::view() const {
    if (!view_)
        return SurfaceView{};
    // The stride is recomputed rather than stored; Open already required the header's stride to
    // equal this value.
    return SurfaceView{view_.data() + sizeof(SurfaceHeader), width_, height_,
                       DibRowStride(width_, 24)};
}

} // namespace qb
