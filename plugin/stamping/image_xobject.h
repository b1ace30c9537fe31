// A 24-bit picture as a Flate-coded image XObject of the document, and the matrix that places
// it; the host's imageCreateFromCosObj makes the element that draws it.
#pragma once

#include "host/host_handles.h"
#include "imaging/raster_image.h"

#include <cstdint>
#include <vector>

namespace qbsupport {

// The image streams built in one run over one document: a picture whose pixels, size and key
// colour equal one already stored is drawn from that stream instead of a copy.
class ImageStreamCache {
public:
    qbapi::CosObj Find(const std::vector<uint8_t>& rgb, int32_t width, int32_t height,
                       int32_t key) const;
    void Add(std::vector<uint8_t> rgb, int32_t width, int32_t height, int32_t key,
             qbapi::CosObj stream);

private:
    struct Entry {
        std::vector<uint8_t> rgb;
        int32_t width, height, key;
        qbapi::CosObj stream;
    };
    std::vector<Entry> entries_;
    std::size_t bytes_ = 0;
};

// The placement matrix [a 0 0 d x y]: the picture's size at its resolution, or at 72 dpi when
// either resolution is 0.
qbapi::ASFixedMatrix ImageMatrix(const RasterImage& image, qbapi::ASFixed x, qbapi::ASFixed y);

// The stored image XObject of `image` (24 bits per pixel) with key colour `key` (-1: none),
// taken from the cache when an equal one is there; nullptr when the image is not 24-bit or
// memory runs out. Raises the host's error. ImageMatrix places it: kept apart, so that pages
// with the same box share one placed stream.
qbapi::CosObj BuildImageXObject(const RasterImage& image, qbapi::CosDoc doc, int32_t key,
                                ImageStreamCache* cache);

} // namespace qbsupport
