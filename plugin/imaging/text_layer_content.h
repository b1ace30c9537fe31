// The content of an invisible text layer: each recognised word as one text run in render mode 3
// (neither filled nor stroked), on the word's box and stretched to its width, in a font whose
// codes are the text's UTF-16 code units (see glyphless_font.h).
#pragma once

#include "recognition/recognised_page.h"

#include <string>
#include <string_view>

namespace qbsupport {

// How page pixels map to points: x' = x × scaleX, y' = pageHeight − y × scaleY.
struct LayerGeometry {
    double scaleX = 1.0;
    double scaleY = 1.0;
    double pageHeight = 0.0;
};

// The UTF-16 code units of the UTF-8 text; characters outside the basic plane, control
// characters and malformed bytes are left out.
std::u16string Utf16Of(std::string_view utf8);

// "q BT 3 Tr … ET Q" with one run per word, drawn with the font resource `fontName`; empty when
// no word has text and a box of some size. The words of a line share its baseline and a size,
// the height of its tallest word, so that extraction keeps them on one line (a hyphen's box
// alone would make a tiny run off the line); each run spans its word's box across.
std::string TextLayerContent(const RecognisedWords& words, const LayerGeometry& geometry,
                             std::string_view fontName);

} // namespace qbsupport
