/*
 * Adds an invisible text layer to a page by editing its Cos objects through the host. AddTextLayer
 * scales the word boxes from image pixels to the media box and builds the content text. It then
 * puts a shared Type 0 font in the page's font resources and appends the content as a stream after
 * the page's own. The font is a Type 0 dictionary with Identity-H encoding and a ToUnicode map,
 * over a CIDFontType2 whose descriptor embeds the glyphless TrueType program. TextLayerFont keeps
 * that root, so later pages reuse it.
 */
#include "imaging/text_layer.h"

#include "host/host_handles.h"
#include "host/host_services.h"
#include "imaging/glyphless_font.h"
#include "imaging/text_layer_content.h"

#include <string>

namespace qbsupport {

using namespace qbapi;

namespace {

constexpr const char* kFontResource = "TextLayer";
constexpr const char* kFontName = "QbTextLayerGlyphless";

ASAtom atom(const char* text) {
    return Host().core->atomFromString(text);
}

CosObj integer(CosDoc doc, ASInt32 value) {
    return Host().cos->newInteger(doc, false, value);
}

CosObj name(CosDoc doc, const char* text) {
    return Host().cos->newName(doc, false, atom(text));
}

CosObj string(CosDoc doc, const char* text) {
    return Host().cos->newString(doc, false, text,
                                 static_cast<ASInt32>(std::char_traits<char>::length(text)));
}

// The length comes from data.size() and not from a terminator, so binary data such as the font
// program goes in whole.
CosObj streamOf(CosDoc doc, const std::string& data, CosObj attributes) {
    auto length = static_cast<ASInt32>(data.size());
    StreamHold source(Host().support->memoryReadStreamOpen(data.data(), length));
    return Host().cos->newStream(doc, source.get(), length, attributes);
}

// Values are stored from index 0 in the order given, so {0, descent, advance, ascent} reads as
// left, bottom, right, top.
CosObj integerArray(CosDoc doc, std::initializer_list<ASInt32> values) {
    CosObj array = Host().cos->newArray(doc, false, static_cast<ASInt32>(values.size()));
    ASInt32 i = 0;
    for (ASInt32 v : values)
        Host().cos->arrayPut(array, i++, integer(doc, v));
    return array;
}

CosObj fontDescriptor(CosDoc doc) {
    const CosTable& cos = *Host().cos;
    std::string program = GlyphlessTrueType();
    CosObj programAttrs = cos.newDict(doc, false, 1);
    // Length1 records the byte length of the TrueType program that the FontFile2 stream below
    // carries.
    cos.dictPut(programAttrs, atom("Length1"), integer(doc, static_cast<ASInt32>(program.size())));
    CosObj d = cos.newDict(doc, true, 11);
    cos.dictPut(d, atom("Type"), name(doc, "FontDescriptor"));
    cos.dictPut(d, atom("FontName"), name(doc, kFontName));
    cos.dictPut(d, atom("Flags"), integer(doc, 5)); // fixed pitch, symbolic
    cos.dictPut(d, atom("FontBBox"),
                integerArray(doc, {0, kGlyphlessDescent, kGlyphlessAdvance, kGlyphlessAscent}));
    cos.dictPut(d, atom("ItalicAngle"), integer(doc, 0));
    cos.dictPut(d, atom("Ascent"), integer(doc, kGlyphlessAscent));
    cos.dictPut(d, atom("Descent"), integer(doc, kGlyphlessDescent));
    cos.dictPut(d, atom("CapHeight"), integer(doc, kGlyphlessAscent));
    cos.dictPut(d, atom("StemV"), integer(doc, 80));
    cos.dictPut(d, atom("FontFile2"), streamOf(doc, program, programAttrs));
    return d;
}

CosObj cidFont(CosDoc doc) {
    const CosTable& cos = *Host().cos;
    CosObj info = cos.newDict(doc, false, 3);
    cos.dictPut(info, atom("Registry"), string(doc, "Adobe"));
    cos.dictPut(info, atom("Ordering"), string(doc, "Identity"));
    cos.dictPut(info, atom("Supplement"), integer(doc, 0));
    CosObj f = cos.newDict(doc, true, 7);
    cos.dictPut(f, atom("Type"), name(doc, "Font"));
    cos.dictPut(f, atom("Subtype"), name(doc, "CIDFontType2"));
    cos.dictPut(f, atom("BaseFont"), name(doc, kFontName));
    cos.dictPut(f, atom("CIDSystemInfo"), info);
    cos.dictPut(f, atom("FontDescriptor"), fontDescriptor(doc));
    // Every CID gets the same default width, the same advance that TextLayerContent assumes when
    // it computes each run's horizontal scaling.
    cos.dictPut(f, atom("DW"), integer(doc, kGlyphlessAdvance));
    cos.dictPut(f, atom("CIDToGIDMap"), streamOf(doc, GlyphlessCidToGidMap(), nullptr));
    return f;
}

CosObj type0Font(CosDoc doc) {
    const CosTable& cos = *Host().cos;
    CosObj descendants = cos.newArray(doc, false, 1);
    cos.arrayPut(descendants, 0, cidFont(doc));
    CosObj f = cos.newDict(doc, true, 6);
    cos.dictPut(f, atom("Type"), name(doc, "Font"));
    cos.dictPut(f, atom("Subtype"), name(doc, "Type0"));
    cos.dictPut(f, atom("BaseFont"), name(doc, kFontName));
    // Identity-H makes each two-byte code a CID, matching the four hex digits per UTF-16 unit that
    // the content writes.
    cos.dictPut(f, atom("Encoding"), name(doc, "Identity-H"));
    cos.dictPut(f, atom("DescendantFonts"), descendants);
    // ToUnicode maps the codes back to text, so extraction and search read the units that were
    // written.
    cos.dictPut(f, atom("ToUnicode"), streamOf(doc, IdentityToUnicodeCMap(), nullptr));
    return f;
}

// The dictionary under key in dict, made when missing.
CosObj subDictionary(CosDoc doc, CosObj dict, const char* key) {
    CosObj found = Host().cos->dictGet(dict, atom(key));
    // An entry of another type is replaced by a new empty dictionary.
    if (found != nullptr && Host().cos->objGetType(found) == CosType::Dict)
        return found;
    CosObj made = Host().cos->newDict(doc, false, 1);
    Host().cos->dictPut(dict, atom(key), made);
    return made;
}

// The layer's stream drawn after what the page draws already.
void appendContent(CosDoc doc, CosObj page, CosObj layer) {
    const CosTable& cos = *Host().cos;
    CosObj contents = cos.dictGet(page, atom("Contents"));
    // An existing array gets the layer appended. A single stream becomes the first element of a
    // new array. A missing entry or one of another type leaves an array holding only the layer.
    CosType type = contents != nullptr ? cos.objGetType(contents) : CosType::Null;
    if (type == CosType::Array) {
        cos.arrayPut(contents, cos.arrayLength(contents), layer);
        return;
    }
    CosObj list = cos.newArray(doc, false, 2);
    if (type == CosType::Stream)
        cos.arrayPut(list, 0, contents);
    cos.arrayPut(list, cos.arrayLength(list), layer);
    cos.dictPut(page, atom("Contents"), list);
}

} // namespace

// The font is built with the document of the first call, and later calls return it whatever doc
// they pass, so one TextLayerFont serves one document.
CosObj TextLayerFont::Get(CosDoc doc) {
    if (font_ == nullptr)
        font_ = type0Font(doc);
    return font_;
}

void AddTextLayer(PDDoc doc, int32_t pageIndex, const RecognisedWords& words, uint32_t imageWidth,
                  uint32_t imageHeight, TextLayerFont& font) {
    if (words.empty() || imageWidth == 0 || imageHeight == 0)
        return;
    AcquiredPage page(doc, pageIndex);
    ASFixedRect box{};
    Host().model->pageGetMediaBox(page.get(), &box);
    // Page size in points. A 2480 x 3508 image on a 595 x 842 box scales by about 0.24 each way.
    // pageHeight 842 lets the content turn image rows, counted downward, into page y, counted
    // upward.
    double width = Host().support->fixedToFloat(box.right - box.left);
    double height = Host().support->fixedToFloat(box.top - box.bottom);
    LayerGeometry geometry{width / imageWidth, height / imageHeight, height};
    std::string content = TextLayerContent(words, geometry, kFontResource);
    // Empty when every word was skipped; the page is then left without a font entry or a new
    // stream.
    if (content.empty())
        return;
    CosDoc cosDoc = Host().model->docGetCosDoc(doc);
    CosObj pageObj = Host().model->pageGetCosObj(page.get());
    // Resources and then Font are found or made in turn. The font goes under TextLayer, the same
    // name the content's Tf selects.
    CosObj fonts = subDictionary(cosDoc, subDictionary(cosDoc, pageObj, "Resources"), "Font");
    Host().cos->dictPut(fonts, atom(kFontResource), font.Get(cosDoc));
    appendContent(cosDoc, pageObj, streamOf(cosDoc, content, nullptr));
    // The host is notified only after both the font resource and the new stream are in place.
    Host().model->pageNotifyContentsDidChange(page.get());
}

} // namespace qbsupport
