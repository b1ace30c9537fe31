// Page fonts (PDE fonts): what text elements draw with, how host text is encoded for them,
// how wide it is, and the font dictionary a page refers to.
#pragma once

#include "fonts/standard_fonts.h"
#include "pdfhost/api/pd_sys_font.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <array>
#include <atomic>
#include <string>
#include <string_view>

struct qbapi::PDEFontRec {
    enum class Kind { Standard, Simple, Type0 };
    std::atomic<int> refs{1};
    Kind kind = Kind::Standard;
    const qbhost::StandardFontMetrics* standard = nullptr; // Kind::Standard
    qbapi::PDSysFont system = nullptr;                     // Kind::Simple and Kind::Type0
    std::string baseFont;                                  // BaseFont of the font dictionary
    std::string encoding; // WinAnsiEncoding, a CMap name, or empty for the built-in encoding
    std::array<int16_t, 256> widths{}; // single-byte codes
    qbapi::PDEFontAttrs attrs{};
};

namespace qbhost {

// Raise kBadParameter for an unknown standard name or a null system font.
qbapi::PDEFont CreateStandardFont(std::string_view name);
qbapi::PDEFont CreateFontFromSysFont(qbapi::PDSysFont sysFont);
void AcquireFont(qbapi::PDEFont font);
void ReleaseFont(qbapi::PDEFont font);
// Raises kBadParameter for a null font.
qbapi::PDEFontRec& FontRef(qbapi::PDEFont font);

// Host code page text as the bytes of a content stream string shown with font.
std::string EncodeText(qbapi::PDEFont font, std::string_view host);
// Width of encoded bytes (as EncodeText makes them) in thousandths of the font size, as a
// viewer advances them with the font dictionary's widths.
int64_t EncodedWidth(qbapi::PDEFont font, std::string_view encoded);
// Number of glyphs the encoded bytes show.
size_t EncodedGlyphCount(qbapi::PDEFont font, std::string_view encoded);

// A new indirect font dictionary for font in pdf; callers keep one per document and font.
QPDFObjectHandle MakeFontDictionary(qbapi::PDEFont font, QPDF& pdf);
// The same as a direct object (descriptor and descendant included), for writers that do not
// know the document; equal fonts give equal dictionaries.
QPDFObjectHandle MakeDirectFontDictionary(qbapi::PDEFont font);

// Attributes of a system font, as sysFontGetAttrs answers them.
qbapi::PDEFontAttrs SystemFontAttrs(qbapi::PDSysFont sysFont);

} // namespace qbhost
