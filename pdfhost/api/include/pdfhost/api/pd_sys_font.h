// "PDSysFont": the installed system fonts, and the page fonts (PDE fonts) made from them or
// from the standard Type 1 fonts. The element tables draw text with these PDE fonts.
#pragma once

#include "pdfhost/api/types.h"

namespace qbapi {

struct PDSysFontRec;
using PDSysFont = PDSysFontRec*; // owned by the host; valid until the host exits
struct PDEFontRec;
using PDEFont = PDEFontRec*; // reference counted; the creator releases it

// A font's bounding box in glyph space. Standard fonts report whole glyph units, system fonts
// 16.16 fixed glyph units: that is how the host has always answered, and callers rely on it.
struct PDEFontBBox {
    ASInt32 left;
    ASInt32 top;
    ASInt32 right;
    ASInt32 bottom;
};

// Attributes of a system or PDE font. Names are atoms, kNullAtom when absent.
struct PDEFontAttrs {
    ASUns32 size;        // sizeof(PDEFontAttrs)
    ASAtom name;         // the font's own (PostScript or standard) name
    ASAtom type;         // "Type1", "TrueType", "Type0"
    ASAtom charSet;      // "Roman", "Japanese", "Symbol"
    ASAtom encoding;     // how host text is encoded: "WinAnsiEncoding", "90ms-RKSJ-H", ...
    ASAtom platformName; // system fonts: the family name (localized for Japanese hosts)
    ASAtom psName;       // the PostScript name
    PDEFontBBox fontBBox;
    ASInt32 flags;   // font descriptor flags
    ASInt32 ascent;  // glyph units
    ASInt32 descent; // glyph units, negative below the baseline
    ASInt32 capHeight;
    ASInt32 italicAngle; // degrees, rounded
    ASBool cantEmbed;
};

// Return false to stop the enumeration.
using PDSysFontEnumProc = ASBool (*)(PDSysFont sysFont, void* clientData);

// Flags of fontCreateFromSysFont.
constexpr ASUns32 kSysFontCreateEmbedded = 0x1;
constexpr ASUns32 kSysFontCreateDoNotEmbed = 0x4;

struct PDSysFontTable {
    static constexpr const char* kName = "PDSysFont";
    static constexpr ASUns32 kVersion = 0x40000;
    ASUns32 size;

    // Calls proc for each installed font until it answers false. Fonts are listed once each.
    void (*enumSysFonts)(PDSysFontEnumProc proc, void* clientData);
    // Fills attrs (at most attrsSize bytes of it).
    void (*sysFontGetAttrs)(PDSysFont sysFont, PDEFontAttrs* attrs, ASUns32 attrsSize);
    // The installed font that the system offers as a metric-compatible stand-in for a family
    // name that no installed font carries (e.g. a common office font); nullptr when none.
    PDSysFont (*sysFontFindAlias)(const char* familyName);

    // A standard Type 1 font by attrs->name, written with WinAnsiEncoding unless it is Symbol
    // or ZapfDingbats. widths, encoding and the font stream must be null (the host knows the
    // metrics); raises kBadParameter for any other font name.
    PDEFont (*fontCreate)(const PDEFontAttrs* attrs, ASUns32 attrsSize, ASInt32 firstChar,
                          ASInt32 lastChar, const ASInt16* widths, const char* const* encoding,
                          ASAtom encodingBaseName, ASStm fontStm);
    // A page font from a system font (never embedded here). Japanese fonts become Type0 fonts
    // whose CMap matches the host code page.
    PDEFont (*fontCreateFromSysFont)(PDSysFont sysFont, ASUns32 flags);
    void (*fontGetAttrs)(PDEFont font, PDEFontAttrs* attrs, ASUns32 attrsSize);
    // Widths of the single-byte codes 0..255 in thousandths of the font size (256 entries).
    void (*fontGetWidths)(PDEFont font, ASInt16* widths);
    // Sum of the glyph widths of host code page text, in thousandths of the font size: one
    // glyph per character, whatever the number of bytes it takes.
    ASInt32 (*fontSumWidths)(PDEFont font, const char* text, ASInt32 length);
    void (*fontAcquire)(PDEFont font);
    void (*fontRelease)(PDEFont font);
};

} // namespace qbapi
