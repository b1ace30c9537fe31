/*
 * Builds image elements. CreateImageElement checks the caller's attributes, colour space and
 * single filter, reads the sample bytes from an ASStm or a memory block, and turns them into an
 * image XObject in the document's QPDF. CreateImageElementFromCos wraps an existing image stream
 * instead. Either way the element keeps the XObject and a matrix, and NewImage::write draws it
 * inside its own q ... Q so its state does not reach later content. Encoded data is read in full
 * first; raw data is passed on as a reader.
 */
#include "edit/image_element.h"

#include "core/atoms.h"
#include "edit/content_write.h"
#include "edit/gstate_write.h"
#include "images/image_xobject.h"
#include "model/document.h"
#include "support/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace qbhost::edit {

using namespace images;

namespace {

using namespace qbapi;

QPDFObjectHandle colourSpaceObject(PDEColorSpace space) {
    const ColorSpace& cs = As<ColorSpace>(space);
    if (cs.family == "Indexed")
        return cs.indexed;
    return QPDFObjectHandle::newName("/" + cs.family);
}

// A parameter dictionary handed in as a Cos object of doc; null stays null.
QPDFObjectHandle paramsObject(CosDoc doc, CosObj params) {
    // The parameters must belong to the same document, compared by state, and be a dictionary or
    // null.
    if (params == nullptr)
        return QPDFObjectHandle::newNull();
    if (params->state != doc->state)
        Raise(err::kBadParameter);
    if (!params->object.isDictionary() && !params->object.isNull())
        Raise(err::kCosBadType);
    return params->object;
}

// No filters gives a default ImageFilter; more than one raises kNotImplemented.
ImageFilter filterOf(CosDoc doc, const PDEFilterArray* filters) {
    ImageFilter f;
    if (filters == nullptr || filters->numFilters == 0)
        return f;
    if (filters->numFilters != 1)
        Raise(err::kNotImplemented);
    const char* name = AtomGetString(filters->entries[0].name);
    if (name == nullptr)
        Raise(err::kBadParameter);
    f.name = name;
    f.encodeParams = paramsObject(doc, filters->entries[0].encodeParms);
    f.decodeParams = paramsObject(doc, filters->entries[0].decodeParms);
    return f;
}

// Decode gets two reals per component, capped at kPDEImageMaxDecode: an RGB image gets 6 values,
// each Fixed divided by 65536.
ImageAttributes attributesOf(const PDEImageAttrs& a, int components) {
    if (a.width <= 0 || a.height <= 0 || !(a.flags & kPDEImageExternal))
        Raise(err::kBadParameter);
    ImageAttributes out;
    out.width = static_cast<std::uint32_t>(a.width);
    out.height = static_cast<std::uint32_t>(a.height);
    out.bitsPerComponent = a.bitsPerComponent;
    if (a.hasDecode) {
        out.decode = QPDFObjectHandle::newArray();
        for (int i = 0; i < std::min(2 * components, kPDEImageMaxDecode); ++i)
            out.decode.appendItem(QPDFObjectHandle::newReal(a.decode[i] / 65536.0, 4));
    }
    if (a.intent != kNullAtom) {
        const char* intent = AtomGetString(a.intent);
        if (intent == nullptr)
            Raise(err::kBadParameter);
        out.intent = intent;
    }
    return out;
}

// Reads from the caller's stream, or from its memory block of known size.
ReadBytes readerOf(ASStm stream, const unsigned char* data, std::uint64_t size) {
    if (stream != nullptr)
        return [stream](char* buffer, std::size_t count) {
            auto want = static_cast<ASInt32>(std::min<std::size_t>(count, 1 << 30));
            return static_cast<std::size_t>(std::max<ASInt32>(0, ReadStream(stream, buffer, want)));
        };
    if (data == nullptr)
        Raise(err::kBadParameter);
    auto position = std::make_shared<std::uint64_t>(0);
    return [data, size, position](char* buffer, std::size_t count) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, size - *position));
        std::memcpy(buffer, data + *position, n);
        *position += n;
        return n;
    };
}

// Exactly length bytes of the caller's stream, or of its memory block, read straight into the
// buffer the image stream keeps; kBadParameter when the stream holds fewer.
std::shared_ptr<Buffer> readAll(ASStm stream, const unsigned char* data, std::uint64_t length) {
    // A stream is checked up front for enough remaining bytes; the loop then stops only when all
    // length bytes have arrived, and a read of 0 before that raises.
    if (stream != nullptr &&
        static_cast<std::uint64_t>(std::max<ASInt32>(0, StreamRemaining(stream))) < length)
        Raise(err::kBadParameter);
    ReadBytes read = readerOf(stream, data, length);
    auto out = std::make_shared<Buffer>(static_cast<std::size_t>(length));
    auto* bytes = reinterpret_cast<char*>(out->getBuffer());
    std::size_t done = 0;
    while (done < length) {
        std::size_t got = read(bytes + done, static_cast<std::size_t>(length) - done);
        if (got == 0)
            Raise(err::kBadParameter);
        done += got;
    }
    return out;
}

} // namespace

// The cm operands go in PDF order a b c d e f, with h and v as the translation.
void NewImage::write(std::string& out, ResourceNamer& names) const {
    out += "q\n";
    if (gstate)
        WriteGState(out, *gstate, names);
    for (ASFixed v : {matrix.a, matrix.b, matrix.c, matrix.d, matrix.h, matrix.v}) {
        AppendFixed(out, v);
        out += ' ';
    }
    out += "cm\n";
    AppendName(out, names.nameFor("/XObject", xobject));
    out += " Do\nQ\n";
}

PDEImage CreateImageElement(CosDoc doc, const PDEImageAttrs* attrs, ASUns32 attrsSize,
                            const ASFixedMatrix* matrix, ASUns32 flags, PDEColorSpace colorSpace,
                            const PDEColorSpec*, const PDEFilterArray* filters, ASStm dataStm,
                            const unsigned char* data, ASInt32 encodedLength) {
    if (doc == nullptr || doc->state == nullptr || attrs == nullptr ||
        attrsSize < sizeof(PDEImageAttrs) || matrix == nullptr)
        Raise(err::kBadParameter);
    if (doc->state->closed)
        Raise(err::kDocClosed);
    QPDFObjectHandle space = colourSpaceObject(colorSpace);
    int components = ColourSpaceComponents(space);
    ImageAttributes attributes = attributesOf(*attrs, components);
    ImageFilter filter = filterOf(doc, filters);
    auto element = std::make_shared<NewImage>();
    element->matrix = *matrix;
    QPDF& qpdf = *doc->state->qpdf;
    if (flags & kPDEImageEncodedData) {
        if (encodedLength < 0)
            Raise(err::kBadParameter);
        auto length = static_cast<std::uint64_t>(encodedLength);
        element->xobject = MakeEncodedImageXObject(qpdf, attributes, space, filter,
                                                   readAll(dataStm, data, length));
    } else {
        // Raw data is taken as whole rows: with 300 row bytes and 200 rows, 60000 bytes are
        // expected.
        std::uint64_t size = ImageRowBytes(attributes, components) * attributes.height;
        element->xobject =
            MakeImageXObject(qpdf, attributes, space, filter, readerOf(dataStm, data, size));
    }
    doc->state->modified = true;
    return GiveHandle(element);
}

PDEImage CreateImageElementFromCos(CosObj xobject, const ASFixedMatrix* matrix) {
    if (xobject == nullptr || xobject->state == nullptr || matrix == nullptr)
        Raise(err::kBadParameter);
    if (xobject->state->closed)
        Raise(err::kDocClosed);
    QPDFObjectHandle stream = xobject->object;
    // Only streams whose dictionary has /Subtype /Image are accepted; forms and other objects
    // raise kCosBadType.
    if (!stream.isStream() || !stream.getDict().getKey("/Subtype").isNameAndEquals("/Image"))
        Raise(err::kCosBadType);
    auto element = std::make_shared<NewImage>();
    element->matrix = *matrix;
    element->xobject = stream;
    return GiveHandle(element);
}

} // namespace qbhost::edit
