// The pieces of the font an invisible text layer is written in: a TrueType font whose glyphs
// are all empty, built here so that nothing is looked up or substituted when a page is drawn,
// its CID-to-glyph map, and a ToUnicode map under which each two-byte code is its own UTF-16
// code unit, so that copying and text extraction give the words.
#pragma once

#include <string>

namespace qbsupport {

// Glyph metrics in thousandths of the font size: every code advances kGlyphlessAdvance; ascent
// and descent together span the size.
constexpr int kGlyphlessAdvance = 500;
constexpr int kGlyphlessAscent = 800;
constexpr int kGlyphlessDescent = -200;

// A TrueType font (sfnt) of two empty glyphs: .notdef and one for every other code.
std::string GlyphlessTrueType();
// A CIDToGIDMap stream's data: 65536 two-byte glyph numbers, CID 0 to glyph 0, others to 1.
std::string GlyphlessCidToGidMap();
// A ToUnicode CMap mapping every two-byte code outside the surrogate range to itself.
std::string IdentityToUnicodeCMap();

} // namespace qbsupport
