/*
 * Draws page numbers into a page's content. PageNumberText builds the text, and placeOf maps one
 * of six positions to a band and an alignment. ComputeStampMatrix or PlaceCentredFooter then turns
 * the crop box and the page rotation into a text matrix, and addNumber appends the run in a tagged
 * sequence and commits. Host calls run inside guarded, so a raised host error becomes error text
 * in the reply and a false result, while PageContent and PdeRef owners release their handles on
 * that path too.
 */
#include "stamping/page_numbers.h"

#include "host/host_handles.h"
#include "stamping/host_text.h"
#include "stamping/markers.h"
#include "stamping/stamp_matrix.h"
#include "stamping/text_stamp.h"

#include <algorithm>

namespace qbsupport {

using namespace qbapi;

namespace {

// Positions follow a keypad layout as the reader sees the page: 1 to 3 are header left, centre and
// right, and 7 to 9 are footer left, centre and right. Any other value returns false and leaves
// both outputs unset.
bool placeOf(int32_t position, StampBand* band, StampPosition* alignment) {
    switch (position) {
    case 1:
        *band = kBandHeader, *alignment = kPositionLeft;
        return true;
    case 2:
        *band = kBandHeader, *alignment = kPositionCentre;
        return true;
    case 3:
        *band = kBandHeader, *alignment = kPositionRight;
        return true;
    case 7:
        *band = kBandFooter, *alignment = kPositionLeft;
        return true;
    case 8:
        *band = kBandFooter, *alignment = kPositionCentre;
        return true;
    case 9:
        *band = kBandFooter, *alignment = kPositionRight;
        return true;
    default:
        return false;
    }
}

// The number's text element in a "Korv_pagenum" sequence after the last element, committed.
// Raises the host's error.
void addNumber(PageContent& content, const std::string& text, PDEFont font,
               const PDEGraphicState& gstate, const ASFixedMatrix& matrix, int rotation,
               double size) {
    // Both owners in this function release their references when it returns, also when a later
    // host call raises.
    PdeRef element(Host().editWrite->textCreate());
    AddTurnedRun(element.get(), text.c_str(), font, gstate, nullptr, matrix, rotation,
                 StampFixed(size));
    PdeRef container =
        AddMarkedStamp(content.get(), kTagPageNumber, {element.get()}, StampPlace::AfterLast);
    content.Commit();
}

void writeError(ErrorCode code, ReplyBlock reply) {
    // Limits the write to the smaller of the reply buffer and kHostErrorTextSize.
    WriteHostErrorText(code, reply.data, std::min(reply.size, kHostErrorTextSize));
}

} // namespace

std::string PageNumberText(const PageNumberStyle& style, int64_t n) {
    std::string text = style.prefix + std::to_string(n) + style.suffix;
    // HostTextPrefix gives the length that fits kPageNumberTextLimit without splitting a
    // character. For example, prefix "Page ", n 12 and an empty suffix give "Page 12", which is
    // left as it is.
    text.resize(HostTextPrefix(text, kPageNumberTextLimit));
    return text;
}

bool DrawPageNumber(PDPage page, int64_t n, const PageNumberStyle& style,
                    const PDEGraphicState& gstate, bool stampBlank, ReplyBlock reply) {
    const std::string text = PageNumberText(style, n);
    int rotation = 0;
    // Rotation is read in its own guarded call, so a failure here is reported before the page's
    // content is acquired.
    if (ErrorCode code = guarded([&] { rotation = Host().model->pageGetRotate(page); })) {
        writeError(code, reply);
        return false;
    }
    ErrorCode code = guarded([&] {
        PageContent content(page);
        StampGeometry g;
        Host().model->pageGetCropBox(page, &g.pageBox);
        // A marked blank page ends the lambda with no error, so the function returns true without
        // drawing.
        if (!stampBlank && PageHasMarker(content.get(), Host().core->atomFromString(kTagBlankPage)))
            return;
        ASFixedMatrix matrix{};
        // For a position outside the six, the matrix stays all zero and the number is still added.
        if (placeOf(style.position, &g.band, &g.alignment)) {
            g.rotation = rotation;
            g.size = style.size;
            g.textWidth = MeasureStampText(style.font.font, style.size, text.c_str());
            g.verticalMargin = style.verticalMargin;
            g.horizontalMargin = style.horizontalMargin;
            g.textHeight = MeasureStampText(style.font.fontBBox, style.size);
            // A system font's box is already stored in 16.16, so ComputeStampMatrix takes this
            // height without scaling it again.
            g.heightIsFixed = style.systemFont;
            matrix = ComputeStampMatrix(g);
        }
        addNumber(content, text, style.font.font, gstate, matrix, rotation, style.size);
    });
    if (code != kErrNone) {
        writeError(code, reply);
        return false;
    }
    return true;
}

ASFixedMatrix PlaceCentredFooter(const ASFixedRect& box, int rotation, double size, double width,
                                 double distance, double offset) {
    const ASFixed s = StampFixed(size);
    // Sums in 64 bits: a request may ask for any offset and distance.
    const int64_t hw = StampFixed(width * 0.5);
    // Offset and distance are given in millimetres and are truncated into 16.16 by
    // MillimetresFixed.
    const int64_t O = MillimetresFixed(offset), D = MillimetresFixed(distance);
    const int64_t L = box.left, T = box.top, R = box.right, B = box.bottom;
    ASFixedMatrix m{s, 0, 0, s, 0, 0};
    switch (rotation) {
    case 0:
        // Example with a box from 0 to 612 points wide, width 20 and offset 0: h = 306 − 10 = 296
        // points, so the text's middle lies on the box's centre line.
        m.h = SaturatedFixed(L + (R - L) / 2 + O - hw), m.v = SaturatedFixed(B + D);
        break;
    case 90:
        m.v = SaturatedFixed(B + (T - B) / 2 + O - hw), m.h = SaturatedFixed(R - D);
        break;
    case 180:
        m.h = SaturatedFixed(R - (R - L) / 2 + hw - O), m.v = SaturatedFixed(T - D);
        break;
    case 270:
        m.v = SaturatedFixed(T - (T - B) / 2 + hw - O), m.h = SaturatedFixed(L + D);
        break;
    // A rotation other than 0, 90, 180 or 270 keeps the scale but leaves the translation at zero.
    default:
        break;
    }
    return m;
}

bool DrawCentredPageNumber(PDPage page, int64_t n, PDEFont font, double size, double distance,
                           double offset, const PDEGraphicState& gstate, ReplyBlock reply) {
    // Plain decimal, with no prefix, no suffix and no cut to kPageNumberTextLimit.
    const std::string text = std::to_string(n);
    ErrorCode code = guarded([&] {
        int rotation = Host().model->pageGetRotate(page);
        ASFixedRect box{};
        Host().model->pageGetCropBox(page, &box);
        double width = MeasureStampText(font, size, text.c_str());
        PageContent content(page);
        ASFixedMatrix matrix = PlaceCentredFooter(box, rotation, size, width, distance, offset);
        addNumber(content, text, font, gstate, matrix, rotation, size);
    });
    if (code != kErrNone) {
        writeError(code, reply);
        return false;
    }
    return true;
}

} // namespace qbsupport
