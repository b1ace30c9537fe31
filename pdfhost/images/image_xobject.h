// Image XObjects of a document, built from attributes, a colour space, one filter and rows.
#pragma once

#include "images/pixel_rows.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <memory>
#include <string>

namespace qbhost::images {

// Largest width or height we build: JPEG's own limit, and far beyond any page scan.
constexpr std::uint32_t kMaxImageSide = 65500;

struct ImageAttributes {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitsPerComponent = 8;                              // 1, 2, 4, 8 or 16
    QPDFObjectHandle decode = QPDFObjectHandle::newNull(); // an array, or null: the default
    std::string intent; // a rendering intent name without the slash, or empty
};

struct ImageFilter {
    std::string name; // "CCITTFaxDecode", "FlateDecode", "DCTDecode", or empty
    QPDFObjectHandle encodeParams = QPDFObjectHandle::newNull(); // a dictionary or null
    QPDFObjectHandle decodeParams = QPDFObjectHandle::newNull(); // stored as /DecodeParms
};

// Bytes of one row of samples: (width × components × bits + 7) ÷ 8.
std::uint64_t ImageRowBytes(const ImageAttributes& attributes, int components);

// Number of colour components of a colour space object (a family name, or an array such as
// [/Indexed base hival lookup]); raises kBadParameter for one we do not know or a malformed one.
int ColourSpaceComponents(QPDFObjectHandle colourSpace);

// [/Indexed base highest lookup]; the table must hold (highest + 1) entries of base.
QPDFObjectHandle IndexedColourSpace(QPDFObjectHandle base, int highest, const std::string& lookup);

// Reads height rows of samples through read, encodes them with the filter and answers a new
// indirect image XObject of qpdf. Raises kBadParameter for attributes that do not fit
// together or a stream too short, kNotImplemented for filter settings no encoder here has.
QPDFObjectHandle MakeImageXObject(QPDF& qpdf, const ImageAttributes& attributes,
                                  QPDFObjectHandle colourSpace, const ImageFilter& filter,
                                  ReadBytes read);

// The same for data already encoded with the filter: stored as they are.
QPDFObjectHandle MakeEncodedImageXObject(QPDF& qpdf, const ImageAttributes& attributes,
                                         QPDFObjectHandle colourSpace, const ImageFilter& filter,
                                         std::shared_ptr<Buffer> data);

} // namespace qbhost::images
