// A text stamp across the middle of a page: one line at any angle, in chosen colours and
// transparency, centred on the crop box and turned with the page.
#pragma once

#include "call/reply_block.h"
#include "pdfhost/api/plugin_api.h"

#include <cstdint>

namespace qbsupport {

struct TextStampStyle {
    const char* text = "";     // in the font's encoding (host code page)
    double size = 0;           // points
    int32_t angle = 0;         // degrees, counter-clockwise
    uint32_t fillColour = 0;   // 0x00BBGGRR
    uint32_t strokeColour = 0; // 0x00BBGGRR
    int32_t transparency = 0;  // percent; 0 is opaque
    int32_t renderMode = 0;    // 0 fill, 1 stroke, 2 fill then stroke, 3 invisible
};

struct HalfExtent {
    int32_t x = 0, y = 0; // whole points
};

// The vector from the text's origin to the centre of its box, turned by angleRadians.
// Raises the host's error.
HalfExtent MeasureRotatedText(const char* text, qbapi::PDEFont font, double size,
                              double angleRadians, const qbapi::PDEGraphicState& gstate);

// The text element, centred on box and turned by the style's angle plus the page's rotation;
// nullptr with the host's error text in reply on failure. The caller releases the element.
qbapi::PDEText BuildRotatedText(qbapi::PDDoc doc, const qbapi::ASFixedRect& box,
                                qbapi::PDEFont font, int rotation, const TextStampStyle& style,
                                ReplyBlock reply);

// Stamps the text in a sequence tagged `tag`, behind the page's content or on top of it, and
// commits the page's content. A page with the blank-page marker is left alone (true) unless
// stampBlank. False with the host's error text in reply. Never opens, saves or closes.
bool StampTextOnPage(qbapi::PDPage page, qbapi::PDDoc doc, qbapi::PDEFont font, const char* tag,
                     const TextStampStyle& style, bool stampBlank, ReplyBlock reply, bool behind);

} // namespace qbsupport
