/*
 * Turns header and footer settings into text stamps on one page. StampHeaderFooterPage reads the
 * crop box, rotation and blank marker, and buildBand builds each present text of both bands. Only
 * when every text is built are they all added to the page content in one commit. The presence and
 * format bytes share one layout: the header in the low four bits, the footer in the same bits
 * shifted by four.
 */
#include "stamping/header_footer.h"

#include "host/host_handles.h"
#include "stamping/host_text.h"
#include "stamping/markers.h"
#include "stamping/number_format.h"
#include "stamping/stamp_matrix.h"
#include "stamping/text_stamp.h"

#include <algorithm>
#include <vector>

namespace qbsupport {

using namespace qbapi;

namespace {

// One text slot of a band: its presence bit in header position, its alignment, and member pointers
// to its text and horizontal margin. The centre slot uses centreOffset as that margin.
struct BandText {
    uint8_t bit;
    StampPosition alignment;
    const std::string HeaderFooterSettings::*text;
    const double HeaderFooterSettings::*margin;
};

// Left, right, centre: the order the texts are built and inserted in.
constexpr BandText kBandTexts[] = {
    {kHeaderLeftBit, kPositionLeft, &HeaderFooterSettings::leftText,
     &HeaderFooterSettings::leftMargin},
    {kHeaderRightBit, kPositionRight, &HeaderFooterSettings::rightText,
     &HeaderFooterSettings::rightMargin},
    {kHeaderCentreBit, kPositionCentre, &HeaderFooterSettings::centreText,
     &HeaderFooterSettings::centreOffset},
};

// Each footer bit equals the header bit shifted left by this, so one slot table serves both bands.
constexpr int kFooterShift = 4;

struct PageFrame {
    ASFixedRect box{};
    int rotation = 0;
};

// Builds the band's present texts into stamps; false when any failed (the others are still
// built, the reply keeps the last error).
bool buildBand(StampBand band, const HeaderFooterSettings& settings, const FontRecord& font,
               const PageFrame& frame, const PDEGraphicState& gstate, uint8_t formatFlags,
               int32_t n, std::vector<TextStampParts>& stamps, ReplyBlock reply) {
    const int shift = band == kBandFooter ? kFooterShift : 0;
    // A band with none of its four bits set adds nothing and counts as success.
    if (((settings.presence >> shift) & 0x0F) == 0)
        return true;
    const double height = MeasureStampText(font.fontBBox, settings.fontSize);
    bool ok = true;
    for (const BandText& entry : kBandTexts) {
        // In the footer, header left bit 1 becomes 16, which is kFooterLeftBit; the same shifted
        // bit also selects formatting in formatFlags.
        const uint8_t bit = static_cast<uint8_t>(entry.bit << shift);
        if ((settings.presence & bit) == 0)
            continue;
        std::string text = HeaderFooterText(settings.*entry.text, (formatFlags & bit) != 0, n);
        StampGeometry g;
        g.pageBox = frame.box;
        g.rotation = frame.rotation;
        g.size = settings.fontSize;
        g.textWidth = MeasureStampText(font.font, settings.fontSize, text.c_str());
        g.band = band;
        g.alignment = entry.alignment;
        g.verticalMargin = settings.verticalMargin;
        g.horizontalMargin = settings.*entry.margin;
        g.textHeight = height;
        g.heightIsFixed = settings.useSystemFont;
        TextStampParts parts;
        if (BuildTextStamp(g, text.c_str(), font.font, gstate, parts, reply)) {
            stamps.push_back(parts);
        } else {
            parts.Release();
            ok = false;
        }
    }
    return ok;
}

} // namespace

// FormatPageNumber already takes the limit. This second cut keeps an unformatted text within it
// too, ending on a character boundary.
std::string HeaderFooterText(const std::string& text, bool format, int32_t n) {
    std::string result = format ? FormatPageNumber(text, n, kHeaderTextLimit) : text;
    result.resize(HostTextPrefix(result, kHeaderTextLimit));
    return result;
}

bool StampHeaderFooterPage(PDPage page, int32_t index, int32_t offset,
                           const HeaderFooterSettings& header, const HeaderFooterSettings& footer,
                           const PDEGraphicState& gstate, uint8_t formatFlags,
                           const FontRecord& headerFont, const FontRecord& footerFont,
                           bool includeBlankPages, ReplyBlock reply) {
    PageFrame frame;
    bool blank = false;
    ErrorCode code = guarded([&] {
        frame.rotation = Host().model->pageGetRotate(page);
        Host().model->pageGetCropBox(page, &frame.box);
        blank = !includeBlankPages && PageHasMarker(page, kTagBlankPage);
    });
    // A blank page is left alone only if the reads above succeeded; a failed read goes on to the
    // error text below.
    if (code == kErrNone && blank)
        return true;
    std::vector<TextStampParts> stamps;
    bool ok = code == kErrNone;
    if (ok) {
        // Page numbers wrap as the 32-bit arithmetic always did, instead of overflowing.
        const int32_t n =
            static_cast<int32_t>(static_cast<uint32_t>(index) + static_cast<uint32_t>(offset));
        ok = buildBand(kBandHeader, header, headerFont, frame, gstate, formatFlags, n, stamps,
                       reply);
        // The footer call comes before the && test, so the footer is still tried when the header
        // failed.
        ok = buildBand(kBandFooter, footer, footerFont, frame, gstate, formatFlags, n, stamps,
                       reply) &&
             ok;
    }
    // A page with any failed text gets none of them. A page with both bands absent is not touched
    // at all.
    if (ok && !stamps.empty()) {
        code = guarded([&] {
            PageContent content(page);
            for (TextStampParts& parts : stamps)
                Host().editWrite->contentAddElem(content.get(), kPDEAfterLast, parts.container);
            content.Commit();
        });
        ok = code == kErrNone;
    }
    // Only host failures write here, cut to the smaller of the reply size and kHostErrorTextSize.
    if (code != kErrNone)
        WriteHostErrorText(code, reply.data, std::min(reply.size, kHostErrorTextSize));
    // Stamps are released on every path, whether or not they were added.
    for (TextStampParts& parts : stamps)
        parts.Release();
    return ok;
}

} // namespace qbsupport
