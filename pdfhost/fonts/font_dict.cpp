// Font dictionaries for the page: standard fonts by name, system fonts not embedded but with
// their widths and descriptors, Japanese fonts as Type0 over an Adobe-Japan1 CIDFont.
#include "fonts/pde_font.h"
#include "fonts/system_fonts.h"

namespace qbhost {
namespace {

using qbapi::PDEFontRec;
using OH = QPDFObjectHandle;

// Adds the leading slash that qpdf name objects carry.
OH name(const std::string& n) {
    return OH::newName("/" + n);
}

// Indirect in pdf, or left direct without a document.
OH indirect(QPDF* pdf, OH object) {
    return pdf ? pdf->makeIndirectObject(object) : object;
}

OH intArray(std::initializer_list<long long> values) {
    OH array = OH::newArray();
    for (long long v : values)
        array.appendItem(OH::newInteger(v));
    return array;
}

// StemV is 140 when the ForceBold bit (0x40000) of the PDF font flags is set, and 80 otherwise.
OH descriptor(QPDF* pdf, const std::string& fontName, const qbapi::PDSysFontRec::Metrics& m) {
    OH d = OH::newDictionary();
    d.replaceKey("/Type", name("FontDescriptor"));
    d.replaceKey("/FontName", name(fontName));
    d.replaceKey("/Flags", OH::newInteger(m.flags));
    d.replaceKey("/FontBBox", intArray({m.bbox[0], m.bbox[1], m.bbox[2], m.bbox[3]}));
    d.replaceKey("/ItalicAngle", OH::newInteger(m.italicAngle));
    d.replaceKey("/Ascent", OH::newInteger(m.ascent));
    d.replaceKey("/Descent", OH::newInteger(m.descent));
    d.replaceKey("/CapHeight", OH::newInteger(m.capHeight));
    d.replaceKey("/StemV", OH::newInteger((m.flags & 0x40000) ? 140 : 80));
    return indirect(pdf, d);
}

// Standard fonts need only their base name; a symbolic font has an empty encoding and so gets no
// /Encoding key.
OH standardFont(const PDEFontRec& f) {
    OH d = OH::newDictionary();
    d.replaceKey("/Type", name("Font"));
    d.replaceKey("/Subtype", name("Type1"));
    d.replaceKey("/BaseFont", name(f.baseFont));
    if (!f.encoding.empty())
        d.replaceKey("/Encoding", name(f.encoding));
    return d;
}

// Widths cover codes 32 to 255, which is 224 entries matching FirstChar and LastChar; codes below
// 32 have no entry.
OH simpleFont(QPDF* pdf, const PDEFontRec& f) {
    const auto& m = SystemFontMetrics(f.system);
    OH widths = OH::newArray();
    for (int code = 32; code < 256; ++code)
        widths.appendItem(OH::newInteger(f.widths[static_cast<size_t>(code)]));
    OH d = OH::newDictionary();
    d.replaceKey("/Type", name("Font"));
    d.replaceKey("/Subtype", name(f.system->format));
    d.replaceKey("/BaseFont", name(f.baseFont));
    d.replaceKey("/FirstChar", OH::newInteger(32));
    d.replaceKey("/LastChar", OH::newInteger(255));
    d.replaceKey("/Widths", widths);
    if (!f.encoding.empty())
        d.replaceKey("/Encoding", name(f.encoding));
    d.replaceKey("/FontDescriptor", descriptor(pdf, f.baseFont, m));
    return d;
}

// CIDs 1-95 are Adobe-Japan1's proportional Latin (what the Unicode CMap shows ASCII with);
// 231-632 its half-width forms (single bytes of the Shift-JIS CMap); the rest full width.
OH cidWidths(const PDEFontRec& f) {
    // The W array uses two forms: CID 1 followed by the array of 95 Latin widths for codes 0x20 to
    // 0x7E, then the range 231 to 632 all at 500. Every other CID takes DW 1000.
    OH latin = OH::newArray();
    for (int code = 0x20; code <= 0x7E; ++code)
        latin.appendItem(OH::newInteger(f.widths[static_cast<size_t>(code)]));
    OH w = OH::newArray();
    w.appendItem(OH::newInteger(1));
    w.appendItem(latin);
    w.appendItem(OH::newInteger(231));
    w.appendItem(OH::newInteger(632));
    w.appendItem(OH::newInteger(500));
    return w;
}

OH type0Font(QPDF* pdf, const PDEFontRec& f) {
    const auto& m = SystemFontMetrics(f.system);
    const std::string& psName = f.system->psName;
    OH info = OH::newDictionary();
    info.replaceKey("/Registry", OH::newString("Adobe"));
    info.replaceKey("/Ordering", OH::newString("Japan1"));
    // Supplement 2 is used with the Shift-JIS CMap and 6 with any other encoding.
    info.replaceKey("/Supplement", OH::newInteger(f.encoding == "90ms-RKSJ-H" ? 2 : 6));
    OH cid = OH::newDictionary();
    cid.replaceKey("/Type", name("Font"));
    // TrueType outlines give CIDFontType2; any other format gives CIDFontType0.
    cid.replaceKey("/Subtype",
                   name(f.system->format == "TrueType" ? "CIDFontType2" : "CIDFontType0"));
    cid.replaceKey("/BaseFont", name(psName));
    cid.replaceKey("/CIDSystemInfo", info);
    cid.replaceKey("/FontDescriptor", descriptor(pdf, psName, m));
    cid.replaceKey("/DW", OH::newInteger(1000));
    cid.replaceKey("/W", cidWidths(f));
    OH descendants = OH::newArray();
    // The descendant is indirect when a document is given and direct otherwise, like the
    // descriptor.
    descendants.appendItem(indirect(pdf, cid));
    OH d = OH::newDictionary();
    d.replaceKey("/Type", name("Font"));
    d.replaceKey("/Subtype", name("Type0"));
    d.replaceKey("/BaseFont", name(f.baseFont));
    d.replaceKey("/Encoding", name(f.encoding));
    d.replaceKey("/DescendantFonts", descendants);
    return d;
}

// Type0 leaves the switch through break and is built by the call after it.
OH fontDictionary(qbapi::PDEFont font, QPDF* pdf) {
    const PDEFontRec& f = FontRef(font);
    switch (f.kind) {
    case PDEFontRec::Kind::Standard:
        return standardFont(f);
    case PDEFontRec::Kind::Simple:
        return simpleFont(pdf, f);
    case PDEFontRec::Kind::Type0:
        break;
    }
    return type0Font(pdf, f);
}

} // namespace

// The top dictionary is made indirect in pdf, and so are its descriptor and descendant.
QPDFObjectHandle MakeFontDictionary(qbapi::PDEFont font, QPDF& pdf) {
    return pdf.makeIndirectObject(fontDictionary(font, &pdf));
}

// Everything is built direct, nested objects included, so two calls for the same font give the
// same unparsed text and PageResources can find the earlier entry.
QPDFObjectHandle MakeDirectFontDictionary(qbapi::PDEFont font) {
    return fontDictionary(font, nullptr);
}

} // namespace qbhost
