/*
 * Builds image XObject streams from attributes, a colour space and one filter. MakeImageXObject
 * counts the components, checks the attributes and wraps the caller's reader in PixelRows sized by
 * ImageRowBytes. It then dispatches on the filter name to an encoder or to raw copying, and copies
 * the result into a qpdf Buffer. MakeEncodedImageXObject takes bytes that are already encoded
 * instead. Both end in storeImage, which attaches the data with the filter and decode parameters
 * and writes the image dictionary.
 */
#include "images/image_xobject.h"

#include "core/error_text.h"
#include "images/dct_params.h"
#include "images/encoders.h"

#include <cstring>

namespace qbhost::images {
namespace {

using qbapi::err::kBadParameter;
using qbapi::err::kNotImplemented;

// The parameters that describe the stored data: the decoding ones, else the encoding ones.
QPDFObjectHandle describingParams(const ImageFilter& filter) {
    // Copies: qpdf's accessors are not const.
    QPDFObjectHandle decode = filter.decodeParams, encode = filter.encodeParams;
    if (decode.isDictionary())
        return decode;
    if (encode.isDictionary())
        return encode;
    return QPDFObjectHandle::newDictionary();
}

// A missing key gives fallback; a present key that is not an integer raises instead of being
// converted.
long long intKey(QPDFObjectHandle dict, const char* key, long long fallback) {
    QPDFObjectHandle v = dict.getKey(key);
    if (v.isNull())
        return fallback;
    if (!v.isInteger())
        Raise(kBadParameter);
    return v.getIntValue();
}

std::string encodeCcitt(PixelRows& rows, const ImageAttributes& a, int components,
                        const ImageFilter& filter) {
    if (a.bitsPerComponent != 1 || components != 1)
        Raise(kBadParameter);
    QPDFObjectHandle p = describingParams(filter);
    // Only Group 4 (K < 0) is encoded, so K absent, 0 or positive raises kNotImplemented. Columns
    // defaults to 1728 and must equal the width, so a 1000-pixel image with no Columns key raises
    // kBadParameter.
    if (intKey(p, "/K", 0) >= 0 || intKey(p, "/Columns", 1728) != a.width)
        Raise(intKey(p, "/K", 0) >= 0 ? kNotImplemented : kBadParameter);
    // Rows absent or 0 leaves the height unspecified; any other value must match the height.
    long long rowsKey = intKey(p, "/Rows", 0);
    if (rowsKey != 0 && rowsKey != a.height)
        Raise(kBadParameter);
    QPDFObjectHandle align = p.getKey("/EncodedByteAlign");
    if (align.isBool() && align.getBoolValue())
        Raise(kNotImplemented);
    QPDFObjectHandle blackIs1 = p.getKey("/BlackIs1");
    return EncodeCcittG4(rows, a.width, blackIs1.isBool() && blackIs1.getBoolValue());
}

std::string encodeFlate(PixelRows& rows, const ImageFilter& filter) {
    // Predictors are not applied here, so none may be declared.
    if (intKey(describingParams(filter), "/Predictor", 1) > 1)
        Raise(kNotImplemented);
    return EncodeFlate(rows);
}

std::string encodeDct(PixelRows& rows, const ImageAttributes& a, int components,
                      const ImageFilter& filter) {
    if (a.bitsPerComponent != 8)
        Raise(kBadParameter);
    // DCT settings come from encodeParams alone, not from describingParams.
    return EncodeDct(rows, DctSettingsFrom(filter.encodeParams, a.width, a.height, components));
}

// Grows with the rows that really arrive, so a short stream cannot make it allocate the lot.
std::string readRaw(PixelRows& rows) {
    std::string out;
    std::string row(rows.rowBytes(), '\0');
    for (std::uint32_t r = 0; r < rows.rowCount(); ++r) {
        rows.next(reinterpret_cast<std::uint8_t*>(row.data()));
        out += row;
    }
    return out;
}

void checkAttributes(const ImageAttributes& a, QPDFObjectHandle colourSpace, int components) {
    int bpc = a.bitsPerComponent;
    // Width and height must lie in 1..kMaxImageSide, and the bits per component must be one of the
    // five listed depths.
    if (a.width < 1 || a.height < 1 || a.width > kMaxImageSide || a.height > kMaxImageSide ||
        !(bpc == 1 || bpc == 2 || bpc == 4 || bpc == 8 || bpc == 16))
        Raise(kBadParameter);
    QPDFObjectHandle decode = a.decode;
    // Decode needs one min/max pair per component, for example 6 numbers for DeviceRGB or 2 for an
    // Indexed space.
    if (!decode.isNull() && (!decode.isArray() || decode.getArrayNItems() != 2 * components))
        Raise(kBadParameter);
    // Indexed samples are indices of at most 256 entries.
    if (bpc > 8 && colourSpace.isArray() && colourSpace.getArrayItem(0).getName() == "/Indexed")
        Raise(kBadParameter);
}

void describe(QPDFObjectHandle dict, const ImageAttributes& a, QPDFObjectHandle colourSpace) {
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(a.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(a.height));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(a.bitsPerComponent));
    dict.replaceKey("/ColorSpace", colourSpace);
    QPDFObjectHandle decode = a.decode;
    if (!decode.isNull())
        dict.replaceKey("/Decode", decode);
    if (!a.intent.empty())
        dict.replaceKey("/Intent", QPDFObjectHandle::newName("/" + a.intent));
}

QPDFObjectHandle storeImage(QPDF& qpdf, const ImageAttributes& a, QPDFObjectHandle colourSpace,
                            const ImageFilter& filter, std::shared_ptr<Buffer> data) {
    // The stream belongs to qpdf, so the returned handle is an object of that document.
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&qpdf);
    // An empty filter name stores a null filter, so raw samples are written unfiltered.
    QPDFObjectHandle filterName = filter.name.empty()
                                      ? QPDFObjectHandle::newNull()
                                      : QPDFObjectHandle::newName("/" + filter.name);
    // An empty dictionary says nothing; it is left out.
    QPDFObjectHandle parms = filter.decodeParams;
    if (!parms.isDictionary() || parms.getKeys().empty())
        parms = QPDFObjectHandle::newNull();
    stream.replaceStreamData(data, filterName, parms);
    // Coded data are stored as they are: the writer would otherwise try to decode them, fail
    // (CCITT, DCT), and copy the whole stream once more in each save to try again unfiltered.
    if (!filter.name.empty())
        stream.setFilterOnWrite(false);
    describe(stream.getDict(), a, colourSpace);
    return stream;
}

} // namespace

// Computed in 64 bits. Example: width 10, 1 component and 1 bit gives (10 + 7) / 8 = 2 bytes, so
// the last partial byte is padded.
std::uint64_t ImageRowBytes(const ImageAttributes& a, int components) {
    return (static_cast<std::uint64_t>(a.width) * static_cast<std::uint64_t>(components) *
                static_cast<std::uint64_t>(a.bitsPerComponent) +
            7) /
           8;
}

QPDFObjectHandle MakeImageXObject(QPDF& qpdf, const ImageAttributes& a,
                                  QPDFObjectHandle colourSpace, const ImageFilter& filter,
                                  ReadBytes read) {
    int components = ColourSpaceComponents(colourSpace);
    checkAttributes(a, colourSpace, components);
    // The row count is the height; PixelRows raises if the reader ends first.
    PixelRows rows(std::move(read), ImageRowBytes(a, components), a.height);

    std::string data;
    if (filter.name == "CCITTFaxDecode")
        data = encodeCcitt(rows, a, components, filter);
    else if (filter.name == "FlateDecode")
        data = encodeFlate(rows, filter);
    else if (filter.name == "DCTDecode")
        data = encodeDct(rows, a, components, filter);
    else if (filter.name.empty())
        data = readRaw(rows);
    else
        Raise(kNotImplemented);

    // The encoded string is copied once more into a Buffer, because replaceStreamData takes the
    // data by shared pointer.
    auto stored = std::make_shared<Buffer>(data.size());
    std::memcpy(stored->getBuffer(), data.data(), data.size());
    return storeImage(qpdf, a, colourSpace, filter, std::move(stored));
}

QPDFObjectHandle MakeEncodedImageXObject(QPDF& qpdf, const ImageAttributes& a,
                                         QPDFObjectHandle colourSpace, const ImageFilter& filter,
                                         std::shared_ptr<Buffer> data) {
    // Only the attributes and colour space are checked; the supplied bytes are neither decoded nor
    // compared with them.
    checkAttributes(a, colourSpace, ColourSpaceComponents(colourSpace));
    return storeImage(qpdf, a, colourSpace, filter, std::move(data));
}

} // namespace qbhost::images
