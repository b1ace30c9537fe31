// Headers and footers: up to three texts along the top and three along the bottom of a page as
// the reader sees it, each in its own tagged sequence, the page number worked into any of them.
#pragma once

#include "call/reply_block.h"
#include "pdfhost/api/plugin_api.h"
#include "stamping/stamp_fonts.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qbsupport {

// Bits of the presence and format bytes.
constexpr uint8_t kHeaderLeftBit = 1u << 0, kHeaderRightBit = 1u << 1, kHeaderCentreBit = 1u << 2;
constexpr uint8_t kFooterLeftBit = 1u << 4, kFooterRightBit = 1u << 5, kFooterCentreBit = 1u << 6;

// The bytes a header or footer text may take once formatted, the NUL not counted.
constexpr std::size_t kHeaderTextLimit = 1023;

struct HeaderFooterSettings {
    uint8_t presence = 0; // the same byte for both bands; each reads its own bits
    bool useSystemFont = false;
    std::string leftText, centreText, rightText; // host code page
    double fontSize = 0;                         // points
    std::string fontName;
    double verticalMargin = 0; // millimetres
    double leftMargin = 0, rightMargin = 0, centreOffset = 0;
};

// What a header or footer text reads on page number n: the text itself, or, when `format`,
// the text with n in its integer conversions (FormatPageNumber). Cut at a character boundary
// to kHeaderTextLimit bytes.
std::string HeaderFooterText(const std::string& text, bool format, int32_t n);

// Stamps the present texts of both bands on the page (page number index + offset) and commits
// once: the page gets all of them or, on failure, none. A page with the blank-page marker is
// left alone (true) unless includeBlankPages. False with the host's error text in reply.
// Never opens, saves or closes a document.
bool StampHeaderFooterPage(qbapi::PDPage page, int32_t index, int32_t offset,
                           const HeaderFooterSettings& header, const HeaderFooterSettings& footer,
                           const qbapi::PDEGraphicState& gstate, uint8_t formatFlags,
                           const FontRecord& headerFont, const FontRecord& footerFont,
                           bool includeBlankPages, ReplyBlock reply);

} // namespace qbsupport
