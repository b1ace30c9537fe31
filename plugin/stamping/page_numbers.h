// Page numbers: a number with a prefix and a suffix at one of six places on the page as the
// reader sees it, in a sequence tagged "Korv_pagenum".
#pragma once

#include "call/reply_block.h"
#include "pdfhost/api/plugin_api.h"
#include "stamping/stamp_fonts.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qbsupport {

// The bytes a page number's text may take (prefix, number, suffix), the NUL not counted.
constexpr std::size_t kPageNumberTextLimit = 127;

struct PageNumberStyle {
    int32_t position = 8;        // 1, 2, 3 top left .. right; 7, 8, 9 bottom; others: no place
    double horizontalMargin = 0; // millimetres
    double verticalMargin = 0;   // millimetres
    double size = 0;             // points
    FontRecord font;             // resolved by the caller, who releases it
    bool systemFont = false;
    std::string prefix, suffix; // host code page
};

// prefix, n in decimal, suffix; cut at a character boundary to kPageNumberTextLimit bytes.
std::string PageNumberText(const PageNumberStyle& style, int64_t n);

// Draws n on the page in a "Korv_pagenum" sequence after its last element and commits. A page
// with the blank-page marker is left alone (true) unless stampBlank. False with the host's
// error text in reply. Never opens, saves or closes a document.
bool DrawPageNumber(qbapi::PDPage page, int64_t n, const PageNumberStyle& style,
                    const qbapi::PDEGraphicState& gstate, bool stampBlank, ReplyBlock reply);

// The matrix of a simple page number: size on the diagonal, the text (width points) centred
// along the bottom edge as the reader sees it, shifted `offset` millimetres to the reader's
// right, its baseline `distance` millimetres above that edge. Unturned (RotateTextMatrix).
qbapi::ASFixedMatrix PlaceCentredFooter(const qbapi::ASFixedRect& box, int rotation, double size,
                                        double width, double distance, double offset);

// The simple page number: n centred along the bottom edge in font (no blank-page test). False
// with the host's error text in reply. Never opens, saves or closes a document.
bool DrawCentredPageNumber(qbapi::PDPage page, int64_t n, qbapi::PDEFont font, double size,
                           double distance, double offset, const qbapi::PDEGraphicState& gstate,
                           ReplyBlock reply);

} // namespace qbsupport
