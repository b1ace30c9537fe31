// BMP pictures for the picture stamp: loaded from memory, then turned into the 24-bit form the
// stamp places, turned and stretched small.
#include "imaging/bmp_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qbsupport::RasterImage image;
    if (!qbsupport::LoadBmpBytes(data, size, &image).ok())
        return 0;
    if (image.bitCount() != 24 && !image.ConvertTo24Bit())
        return 0;
    image.GetPixel(image.width() - 1, image.height() - 1);
    if (image.Resize(16, 8))
        image.RotateClockwise();
    return 0;
}
