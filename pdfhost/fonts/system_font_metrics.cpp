// Metrics of system fonts, read with FreeType and scaled to 1000-unit glyph space.
#include "fonts/font_catalogue.h"
#include "fonts/standard_fonts.h"

#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>

namespace qbhost {
namespace {

using qbapi::PDSysFont;
using qbapi::PDSysFontRec;

// Opens font's face for reading its metrics; the catalogue's FreeType mutex must be held.
ScopedFtFace openFace(PDSysFont font) {
    // The FreeType library is created on first use and kept in the catalogue. The caller's mutex
    // keeps two threads from initialising it at once.
    FontCatalogue& catalogue = Catalogue();
    if (!catalogue.freetype) {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0)
            return nullptr;
        catalogue.freetype.reset(lib);
    }
    FT_Face face = nullptr;
    // An unopenable file gives a null face, and SystemFontMetrics then leaves metrics.ok false.
    if (FT_New_Face(catalogue.freetype.get(), font->file.c_str(), font->faceIndex, &face) != 0)
        return nullptr;
    // Selecting the Unicode charmap lets advance look glyphs up by code point.
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    return ScopedFtFace(face);
}

// Converts font units to 1000 per em, rounded. For example, 1024 units at 2048 upem give 500. A
// missing upem is treated as 1000, leaving values unscaled.
int32_t scaled(FT_Face face, FT_Long units) {
    long upem = face->units_per_EM > 0 ? face->units_per_EM : 1000;
    return static_cast<int32_t>(std::lround(static_cast<double>(units) * 1000.0 / upem));
}

// A code point with no glyph, or a failed advance query, gives width 0.
int32_t advance(FT_Face face, char32_t cp) {
    FT_UInt glyph = FT_Get_Char_Index(face, cp);
    FT_Fixed units = 0;
    if (glyph == 0 || FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &units) != 0)
        return 0;
    return scaled(face, units);
}

void readMetrics(FT_Face face, PDSysFontRec::Metrics& m) {
    m.bbox[0] = scaled(face, face->bbox.xMin);
    m.bbox[1] = scaled(face, face->bbox.yMin);
    m.bbox[2] = scaled(face, face->bbox.xMax);
    m.bbox[3] = scaled(face, face->bbox.yMax);
    m.ascent = scaled(face, face->ascender);
    m.descent = scaled(face, face->descender);
    // The default cap height is 70% of the ascent, so ascent 800 gives 560. It is replaced only by
    // a positive OS/2 sCapHeight from table version 2 or later.
    m.capHeight = m.ascent * 7 / 10;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
        if (os2->version >= 2 && os2->sCapHeight > 0)
            m.capHeight = scaled(face, os2->sCapHeight);
        m.cantEmbed = (os2->fsType & 0x000F) == 0x0002; // restricted licence
    }
    if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST)))
        m.italicAngle = static_cast<int32_t>(std::lround(post->italicAngle / 65536.0));
    // These are PDF font descriptor flags: 1 is fixed pitch and 64 is italic.
    m.flags = FT_IS_FIXED_WIDTH(face) ? 1 : 0;
    if (face->style_flags & FT_STYLE_FLAG_ITALIC)
        m.flags |= 64;
    // Codes below 32 and undefined WinAnsi codes keep width 0.
    for (int code = 32; code < 256; ++code)
        if (char32_t cp = WinAnsiToUnicode(code))
            m.winAnsiWidths[static_cast<size_t>(code)] = static_cast<int16_t>(advance(face, cp));
    m.ok = true;
}

} // namespace

const PDSysFontRec::Metrics& SystemFontMetrics(PDSysFont font) {
    // call_once reads each font's face at most once, even across threads. A face that failed to
    // open is not retried.
    std::call_once(font->metricsOnce, [font] {
        std::lock_guard<std::mutex> lock(Catalogue().freetypeMutex);
        if (ScopedFtFace face = openFace(font))
            readMetrics(face.get(), font->metrics);
        // Runs even when the face could not be read. Latin, non-Japanese fonts get Nonsymbolic
        // (32) and all others Symbolic (4).
        font->metrics.flags |= font->latin && !font->japanese ? 32 : 4;
    });
    return font->metrics;
}

} // namespace qbhost
