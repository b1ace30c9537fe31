// A window's drawing surface: 24-bit BGR rows, the bottom row first, in a named mapping
// ("surface-<window handle>") so that another process of the same user can draw into it. The
// window's owner publishes it; a drawer opens it by the window's handle.
#pragma once

#include "platform/device_context.h"
#include "platform/file_mapping.h"
#include "platform/window.h"

#include <string>

namespace qb {

class WindowSurface {
public:
    WindowSurface() = default;
    WindowSurface(WindowSurface&&) = default;
    WindowSurface& operator=(WindowSurface&&) = default;

    // Creates the surface of `window` (the caller's own), `width` x `height` pixels, white.
    // Invalid (and `error` set) for sizes out of range or when the mapping cannot be made.
    static WindowSurface Publish(HWND window, int width, int height, std::string* error);
    // Opens the surface another process published for `window`. Its header is checked against
    // the mapping's real size, so a drawer never writes past it. Invalid when there is none.
    static WindowSurface Open(HWND window, std::string* error);

    bool valid() const { return view_.valid(); }
    explicit operator bool() const { return valid(); }
    // The pixels (empty view when invalid).
    SurfaceView view() const;

    // Surfaces larger than this in either direction are refused.
    static constexpr int kMaxSide = 16384;

private:
    FileMapping mapping_;
    MappedView view_;
    int width_ = 0, height_ = 0;
};

} // namespace qb
