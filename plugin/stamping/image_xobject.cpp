/*
 * Turns a 24-bit raster into a stored image XObject. The rows become top-down RGB bytes, which
 * serve both as the cache key and as zlib's input. The coded bytes become a FlateDecode stream
 * with an RGB image dictionary and an optional colour-key mask. ImageStreamCache keeps the
 * uncompressed bytes of streams already built in the run, so an equal picture with the same size
 * and key finds the earlier stream before any compression runs. ImageMatrix separately scales the
 * unit image to the picture's physical size in points.
 */
#include "stamping/image_xobject.h"

#include "host/pump_message.h"

#include <cstring>
#include <new>
#include <zlib.h>

namespace qbsupport {

using namespace qbapi;

namespace {

// Fallback when the BMP gives no resolution. Combined with kPointsPerMm, 100 pixels become about
// 35.29 mm, which is about 100 points.
constexpr double kMetresPerPixelAt72Dpi = 0.00035285815102328866;
constexpr double kPointsPerMm = 2.834467120181406;
// Pixels kept for comparison in one run; older streams are forgotten beyond this.
constexpr std::size_t kMaxCachedBytes = std::size_t{64} << 20;

ASAtom Atom(const char* text) {
    return Host().core->atomFromString(text);
}

CosObj Name(CosDoc doc, const char* text) {
    return Host().cos->newName(doc, false, Atom(text));
}

CosObj Integer(CosDoc doc, ASInt32 value) {
    return Host().cos->newInteger(doc, false, value);
}

// Rows from the top down, red, green, blue, no padding; empty when memory runs out.
std::vector<uint8_t> RgbRows(const RasterImage& image) {
    auto rowBytes = static_cast<std::size_t>(image.width()) * 3;
    // A zero width or height also leaves the vector empty, which BuildImageXObject treats as
    // failure.
    std::vector<uint8_t> rgb;
    try {
        rgb.resize(rowBytes * static_cast<std::size_t>(image.height()));
    } catch (const std::bad_alloc&) {
        return rgb;
    }
    for (int32_t r = 0; r < image.height(); ++r) {
        PumpOneMessage();
        uint8_t* out = rgb.data() + rowBytes * static_cast<std::size_t>(r);
        std::memcpy(out, image.RowFromTop(r), rowBytes);
        // The raster's pixels hold blue first. Swapping each pixel's first and third byte gives
        // the red, green, blue order that DeviceRGB uses.
        for (std::size_t i = 0; i < rowBytes; i += 3)
            std::swap(out[i], out[i + 2]);
    }
    return rgb;
}

// zlib's encoding of the rows; empty when memory runs out.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> coded;
    // compressBound is zlib's worst-case size, so compress2 has room for any input. compress2 then
    // sets length to the bytes it wrote, and the vector is cut to that.
    uLongf length = compressBound(static_cast<uLong>(rgb.size()));
    try {
        coded.resize(length);
    } catch (const std::bad_alloc&) {
        return {};
    }
    if (compress2(coded.data(), &length, rgb.data(), static_cast<uLong>(rgb.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    coded.resize(length);
    return coded;
}

CosObj DecodeParms(CosDoc doc, int32_t width) {
    CosObj parms = Host().cos->newDict(doc, false, 4);
    // Predictor 1 means no prediction, so the stream holds the rows exactly as RgbRows produced
    // them.
    Host().cos->dictPut(parms, Atom("Predictor"), Integer(doc, 1));
    Host().cos->dictPut(parms, Atom("Columns"), Integer(doc, width));
    Host().cos->dictPut(parms, Atom("Colors"), Integer(doc, 1));
    Host().cos->dictPut(parms, Atom("BitsPerComponent"), Integer(doc, 8));
    return parms;
}

// [r r g g b b] of the key colour.
CosObj MaskArray(CosDoc doc, int32_t key) {
    CosObj mask = Host().cos->newArray(doc, false, 6);
    // The key is 0x00BBGGRR, so red is the low byte. Each component is written twice, as minimum
    // and maximum, so only exactly that colour is masked; for example, 0x00FF8000 gives [0 0 128
    // 128 255 255].
    int32_t parts[] = {key & 0xFF, (key >> 8) & 0xFF, (key >> 16) & 0xFF};
    for (int i = 0; i < 6; ++i)
        Host().cos->arrayPut(mask, i, Integer(doc, parts[i / 2]));
    return mask;
}

CosObj ImageDictionary(CosDoc doc, int32_t width, int32_t height, int32_t key) {
    const CosTable& cos = *Host().cos;
    CosObj dict = cos.newDict(doc, false, 12);
    cos.dictPut(dict, Atom("Type"), Name(doc, "XObject"));
    cos.dictPut(dict, Atom("Subtype"), Name(doc, "Image"));
    cos.dictPut(dict, Atom("Name"), Name(doc, "X"));
    cos.dictPut(dict, Atom("Width"), Integer(doc, width));
    cos.dictPut(dict, Atom("Height"), Integer(doc, height));
    cos.dictPut(dict, Atom("BitsPerComponent"), Integer(doc, 8));
    cos.dictPut(dict, Atom("ColorSpace"), Name(doc, "DeviceRGB"));
    CosObj decode = cos.newArray(doc, false, 6);
    // i % 2 gives [0 1 0 1 0 1], the default mapping of each 8-bit component onto 0 .. 1.
    for (int i = 0; i < 6; ++i)
        cos.arrayPut(decode, i, Integer(doc, i % 2));
    cos.dictPut(dict, Atom("Decode"), decode);
    cos.dictPut(dict, Atom("Filter"), Name(doc, "FlateDecode"));
    cos.dictPut(dict, Atom("DecodeParms"), DecodeParms(doc, width));
    // -1 means no key colour, so no Mask entry is written and every pixel is drawn.
    if (key != -1)
        cos.dictPut(dict, Atom("Mask"), MaskArray(doc, key));
    return dict;
}

ASFixed FixedFromMm(double mm) {
    // Converts millimetres to points, then to 16.16 fixed point. Adding 0.5 rounds a positive
    // value to the nearest unit.
    return static_cast<ASFixed>(mm * kPointsPerMm * 65536 + 0.5);
}

} // namespace

CosObj ImageStreamCache::Find(const std::vector<uint8_t>& rgb, int32_t width, int32_t height,
                              int32_t key) const {
    // A linear scan. Width, height and key are compared first, so the full byte comparison runs
    // only on entries with the same size and key.
    for (const Entry& e : entries_)
        if (e.width == width && e.height == height && e.key == key && e.rgb == rgb)
            return e.stream;
    return nullptr;
}

void ImageStreamCache::Add(std::vector<uint8_t> rgb, int32_t width, int32_t height, int32_t key,
                           CosObj stream) {
    // Evicts the oldest entries first until the new bytes fit under kMaxCachedBytes. bytes_ stays
    // equal to the sum of the stored vectors' sizes.
    while (!entries_.empty() && bytes_ + rgb.size() > kMaxCachedBytes) {
        bytes_ -= entries_.front().rgb.size();
        entries_.erase(entries_.begin());
    }
    // A picture larger than the cap by itself is not stored, after the loop above has already
    // emptied the cache.
    if (rgb.size() > kMaxCachedBytes)
        return;
    bytes_ += rgb.size();
    entries_.push_back(Entry{std::move(rgb), width, height, key, stream});
}

ASFixedMatrix ImageMatrix(const RasterImage& image, ASFixed x, ASFixed y) {
    double widthMm, heightMm;
    // Uses the BMP's pixels per metre: 300 pixels at 11811 per metre are 25.4 mm, about 72 points.
    // Both values must be non-zero; otherwise both sides use the 72 dpi fallback.
    if (image.xPelsPerMeter() != 0 && image.yPelsPerMeter() != 0) {
        widthMm = static_cast<double>(image.width()) / image.xPelsPerMeter() * 1000;
        heightMm = static_cast<double>(image.height()) / image.yPelsPerMeter() * 1000;
    } else {
        widthMm = image.width() * kMetresPerPixelAt72Dpi * 1000;
        heightMm = image.height() * kMetresPerPixelAt72Dpi * 1000;
    }
    // The matrix scales the image's unit square to width by height points, with its lower-left
    // corner at (x, y).
    return ASFixedMatrix{FixedFromMm(widthMm), 0, 0, FixedFromMm(heightMm), x, y};
}

CosObj BuildImageXObject(const RasterImage& image, CosDoc doc, int32_t key,
                         ImageStreamCache* cache) {
    if (image.bitCount() != 24)
        return nullptr;
    std::vector<uint8_t> rgb = RgbRows(image);
    if (rgb.empty())
        return nullptr;
    // The lookup uses the uncompressed rows, so a hit skips Deflate entirely and returns the same
    // stream object.
    CosObj stream = cache ? cache->Find(rgb, image.width(), image.height(), key) : nullptr;
    if (stream != nullptr)
        return stream;
    std::vector<uint8_t> coded = Deflate(rgb);
    if (coded.empty())
        return nullptr;
    // newStream reads the coded bytes through an in-memory read stream, held by StreamHold for the
    // call. The dictionary names the filter, so readers inflate the data.
    StreamHold source(Host().support->memoryReadStreamOpen(
        reinterpret_cast<const char*>(coded.data()), static_cast<ASInt32>(coded.size())));
    stream = Host().cos->newStream(doc, source.get(), static_cast<ASInt32>(coded.size()),
                                   ImageDictionary(doc, image.width(), image.height(), key));
    // rgb is moved into the cache only after its last use here.
    if (cache)
        cache->Add(std::move(rgb), image.width(), image.height(), key, stream);
    return stream;
}

} // namespace qbsupport
