/*
 * Creates PDE font records for the standard fonts and for system fonts, counts their references,
 * converts host text into the codes a font shows and measures those codes. Standard fonts use
 * WinAnsiEncoding unless they are symbolic. Non-Japanese system fonts become simple fonts with the
 * system encoding; Japanese ones become Type0 fonts named psName-encoding, either on the Shift-JIS
 * CMap or on two-byte UTF-16 codes. forEachGlyph and type0Width read codes the same way the font
 * dictionaries declare widths, so measured runs agree with what the page draws.
 */
#include "fonts/pde_font.h"

#include "core/atoms.h"
#include "core/error_text.h"
#include "fonts/system_fonts.h"
#include "platform/code_page.h"

#include <cstring>

namespace qbhost {
namespace {

using qbapi::PDEFont;
using qbapi::PDEFontRec;

// An empty string maps to kNullAtom, not to an atom of its own.
qbapi::ASAtom atom(const std::string& text) {
    return text.empty() ? qbapi::kNullAtom : AtomFromString(text.c_str());
}

// Shifts through unsigned to avoid a signed left shift of negative values: -1 becomes 0xFFFF0000,
// which is -1.0 in 16.16.
constexpr qbapi::ASInt32 toFixed(int32_t v) {
    return static_cast<qbapi::ASInt32>(static_cast<uint32_t>(v) << 16);
}

// Lead-byte ranges of Shift-JIS double-byte characters.
bool isSjisLead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Widths a Type0 font's dictionary gives (see font_dict.cpp): half-width codes 500, the
// proportional Latin range as the font draws it, everything else the default 1000.
int32_t type0Width(const PDEFontRec& font, char32_t cp, bool singleByte) {
    if (singleByte)
        return 500;
    if (cp >= 0x20 && cp <= 0x7E)
        return font.widths[cp];
    // U+FF61 to U+FF9F is the Unicode half-width katakana block.
    if (cp >= 0xFF61 && cp <= 0xFF9F)
        return 500;
    return 1000;
}

// Values above U+10FFFF and lone surrogates become U+FFFD, and anything above U+FFFF is written as
// a pair: U+1F600 gives D83D DE00.
void appendUtf16Be(std::string& out, char32_t cp) {
    auto unit = [&out](uint32_t u) {
        out.push_back(static_cast<char>((u >> 8) & 0xFF));
        out.push_back(static_cast<char>(u & 0xFF));
    };
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if (cp >= 0x10000) {
        cp -= 0x10000;
        unit(0xD800 + (cp >> 10));
        unit(0xDC00 + (cp & 0x3FF));
    } else {
        unit(cp);
    }
}

} // namespace

PDEFontRec& FontRef(PDEFont font) {
    if (font == nullptr)
        Raise(qbapi::err::kBadParameter);
    return *font;
}

// Raises for a name that FindStandardFont does not know; the caller owns the returned record.
PDEFont CreateStandardFont(std::string_view name) {
    const StandardFontMetrics* metrics = FindStandardFont(name);
    if (metrics == nullptr)
        Raise(qbapi::err::kBadParameter);
    auto font = std::make_unique<PDEFontRec>();
    font->kind = PDEFontRec::Kind::Standard;
    font->standard = metrics;
    font->baseFont = metrics->name;
    font->encoding = metrics->symbolic ? "" : "WinAnsiEncoding";
    for (size_t i = 0; i < 256; ++i)
        font->widths[i] = static_cast<int16_t>(metrics->widths[i]);
    qbapi::PDEFontAttrs& a = font->attrs;
    a.size = sizeof(a);
    a.name = a.psName = atom(metrics->name);
    a.type = atom("Type1");
    a.charSet = atom(metrics->symbolic ? "Symbol" : "Roman");
    a.encoding = atom(font->encoding);
    a.platformName = qbapi::kNullAtom;
    // The metrics hold left, bottom, right, top, while fontBBox is filled as left, top, right,
    // bottom, hence the reordering.
    a.fontBBox = {metrics->bbox[0], metrics->bbox[3], metrics->bbox[2], metrics->bbox[1]};
    a.flags = metrics->flags;
    a.ascent = metrics->ascent;
    a.descent = metrics->descent;
    a.capHeight = metrics->capHeight;
    a.italicAngle = static_cast<qbapi::ASInt32>(metrics->italicAngle);
    return font.release();
}

qbapi::PDEFontAttrs SystemFontAttrs(qbapi::PDSysFont sysFont) {
    if (sysFont == nullptr)
        Raise(qbapi::err::kBadParameter);
    const auto& m = SystemFontMetrics(sysFont);
    qbapi::PDEFontAttrs a{};
    a.size = sizeof(a);
    a.name = a.psName = atom(sysFont->psName);
    a.type = atom(sysFont->format);
    // Japanese takes precedence over latin, and a font that is neither is marked Symbol.
    a.charSet = atom(sysFont->japanese ? "Japanese" : sysFont->latin ? "Roman" : "Symbol");
    a.encoding = atom(SystemFontEncoding(sysFont));
    a.platformName = atom(PlatformName(sysFont));
    a.fontBBox = {toFixed(m.bbox[0]), toFixed(m.bbox[3]), toFixed(m.bbox[2]), toFixed(m.bbox[1])};
    a.flags = m.flags;
    a.ascent = m.ascent;
    a.descent = m.descent;
    a.capHeight = m.capHeight;
    a.italicAngle = m.italicAngle;
    a.cantEmbed = m.cantEmbed;
    return a;
}

PDEFont CreateFontFromSysFont(qbapi::PDSysFont sysFont) {
    qbapi::PDEFontAttrs attrs = SystemFontAttrs(sysFont);
    const auto& m = SystemFontMetrics(sysFont);
    // Metrics that failed to load raise kFileReadFailed before any record is made.
    if (!m.ok)
        Raise(qbapi::err::kFileReadFailed);
    auto font = std::make_unique<PDEFontRec>();
    font->system = sysFont;
    font->encoding = SystemFontEncoding(sysFont);
    font->widths = m.winAnsiWidths;
    font->attrs = attrs;
    if (sysFont->japanese) {
        font->kind = PDEFontRec::Kind::Type0;
        // A psName X with the encoding 90ms-RKSJ-H gives the base font X-90ms-RKSJ-H.
        font->baseFont = sysFont->psName + "-" + font->encoding;
        font->attrs.type = AtomFromString("Type0");
    } else {
        font->kind = PDEFontRec::Kind::Simple;
        font->baseFont = sysFont->psName;
    }
    return font.release();
}

void AcquireFont(PDEFont font) {
    FontRef(font).refs.fetch_add(1);
}

// The record is deleted when the count drops from 1 to 0; a null font is ignored.
void ReleaseFont(PDEFont font) {
    if (font != nullptr && font->refs.fetch_sub(1) == 1)
        delete font;
}

std::string EncodeText(PDEFont font, std::string_view host) {
    const PDEFontRec& f = FontRef(font);
    // This is checked before the kind, so every font on WinAnsiEncoding gets WinAnsi bytes.
    if (f.encoding == "WinAnsiEncoding")
        return HostToWinAnsi(host);
    if (f.kind != PDEFontRec::Kind::Type0)
        return std::string(host); // built-in encoding: the bytes are the codes
    if (f.encoding == "90ms-RKSJ-H") {
        // If the conversion to CP932 fails, the host bytes are used unchanged.
        auto sjis = qb::ConvertText(host, qb::HostCodePage().c_str(), "CP932");
        return sjis ? *sjis : std::string(host);
    }
    // Any other Type0 font takes UTF-16BE code units, matching the two-byte reading in
    // forEachGlyph.
    std::string out;
    for (char32_t cp : HostToCodePoints(host))
        appendUtf16Be(out, cp);
    return out;
}

// Calls each once per glyph with its code and whether that code is a single byte. For simple fonts
// every byte is a glyph. For Shift-JIS, a lead byte with a following byte forms one double-byte
// glyph whose code is the lead byte, and a lead byte at the end counts as single. For UTF-16 the
// bytes are read in pairs, a high surrogate followed by two more bytes takes in the low one, and
// an odd last byte is dropped.
template <class F> static void forEachGlyph(const PDEFontRec& f, std::string_view s, F&& each) {
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    size_t n = s.size();
    if (f.kind != PDEFontRec::Kind::Type0) {
        for (size_t i = 0; i < n; ++i)
            each(static_cast<char32_t>(b[i]), true);
    } else if (f.encoding == "90ms-RKSJ-H") {
        for (size_t i = 0; i < n; ++i) {
            // Example: the bytes 82 A0 41 give two glyphs, 0x82 as double-byte and 0x41 as single.
            bool pair = isSjisLead(b[i]) && i + 1 < n;
            each(static_cast<char32_t>(b[i]), !pair);
            i += pair ? 1 : 0;
        }
    } else {
        for (size_t i = 0; i + 1 < n; i += 2) {
            char32_t unit = static_cast<char32_t>((b[i] << 8) | b[i + 1]);
            if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < n)
                i += 2; // the pair is one glyph, full width
            each(unit, false);
        }
    }
}

int64_t EncodedWidth(PDEFont font, std::string_view encoded) {
    const PDEFontRec& f = FontRef(font);
    int64_t sum = 0;
    forEachGlyph(f, encoded, [&](char32_t code, bool singleByte) {
        // A Shift-JIS double-byte glyph passes its lead byte, which lies outside 0x20 to 0x7E, so
        // it measures 1000: the bytes 82 A0 41 give 1000 + 500 = 1500. Simple fonts index widths
        // by the low byte.
        sum += f.kind == PDEFontRec::Kind::Type0 ? type0Width(f, code, singleByte)
                                                 : f.widths[code & 0xFF];
    });
    return sum;
}

// The glyph count is what runBBox multiplies character spacing by.
size_t EncodedGlyphCount(PDEFont font, std::string_view encoded) {
    size_t count = 0;
    forEachGlyph(FontRef(font), encoded, [&](char32_t, bool) { ++count; });
    return count;
}

} // namespace qbhost
