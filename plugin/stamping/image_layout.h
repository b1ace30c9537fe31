// Placing a BMP picture on a page: key colour, rotation compensation, the eleven layouts,
// opacity.
#pragma once

#include "host/host_handles.h"
#include "imaging/bmp_file.h"
#include "imaging/raster_image.h"
#include "stamping/image_xobject.h"

#include <cstdint>
#include <string>

namespace qbsupport {

// A picture already placed in this run: pages with the same box and rotation draw the same
// stream with the same matrix.
struct PlacedStream {
    qbapi::ASFixedRect box;
    int32_t rotation;
    qbapi::CosObj stream;
    qbapi::ASFixedMatrix matrix;
};

// What a run of the picture stamp shares between its pages (one picture and one placement):
// the picture as loaded (read once), the image streams already stored and where they went.
struct PictureRun {
    std::string path;
    bool loaded = false;
    BmpLoad load;
    RasterImage picture; // 24-bit, resolution set
    ImageStreamCache streams;
    std::vector<PlacedStream> placed;
};

enum class LayoutFailure {
    None,
    Picture,   // the BMP could not be used (see PictureRun::load)
    BadLayout, // a layout outside 1 .. 11
    Canvas,    // the page in pixels at the picture's resolution is empty or too large
    Memory,
};

struct PlacedImage {
    PdeRef element;
    LayoutFailure failure = LayoutFailure::None;
    int64_t canvasWidth = 0, canvasHeight = 0; // for LayoutFailure::Canvas
};

struct ImagePlacement {
    int32_t layout;  // 1 .. 11
    int32_t keyMode; // 1 none, 2 .. 5 a corner's colour, 6 `key`
    int32_t key;     // 0x00BBGGRR
    double opacity;  // 0 .. 1; negative: opaque
};

// The element placing the picture of `path` in `box` of a page rotated by `rotation`, upright
// as the reader sees the page. Raises the host's error.
PlacedImage LayoutImage(qbapi::CosDoc doc, const qbapi::ASFixedRect& box, int32_t rotation,
                        const char* path, const ImagePlacement& placement, PictureRun* run);

// The layout that puts the picture at the same place as seen on a page rotated by `rotation`.
int32_t UnrotatedLayout(int32_t layout, int32_t rotation);

} // namespace qbsupport
