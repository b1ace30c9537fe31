/*
 * Two page-numbering commands follow one sequence: check the font name lengths, open the PDF, make
 * a DeviceRGB colour space and the text graphics state, find the fonts, stamp each chosen page
 * through StampPage, then save in full. 2068 reads separate odd and even styles and fonts, clamps
 * last to the document and asks the selection about each page; 2057 uses one font and centres the
 * bare number at the bottom. Any failure returns 0 before the save is reached.
 */
#include "commands/page_numbers.h"

#include "channel/arguments.h"
#include "commands/stamp_arguments.h"
#include "commands/stamp_fields.h"
#include "host/host_handles.h"
#include "host/open_pdf.h"
#include "host/pump_message.h"
#include "stamping/page_numbers.h"
#include "stamping/text_stamp.h"

#include <algorithm>

namespace qbsupport {

using namespace qbapi;

namespace {

// Field index where each style's group begins: odd pages from 4, even pages from 11, seven fields
// apart.
constexpr std::size_t kOddStyle = 4, kEvenStyle = 11;

} // namespace

// 2068: numbers with prefix and suffix, odd and even styles, on pages first to last.
int32_t CmdNumberPages(char* args, int32_t& argLength, ReplyBlock reply) {
    ArgumentFields f(args, argLength);
    PageNumberStyle odd = ReadPageNumberStyle(f, kOddStyle);
    PageNumberStyle even = ReadPageNumberStyle(f, kEvenStyle);
    const char* oddFont = PageNumberFontName(f, kOddStyle);
    const char* evenFont = PageNumberFontName(f, kEvenStyle);
    // Both names are checked before the file is opened, so a too-long font name fails without
    // opening the document.
    if (!FontNameFits(oddFont, reply) || !FontNameFits(evenFont, reply))
        return 0;
    OpenDocument doc =
        OpenPdfDocument(f.text(0), reply.data, std::min(kHostErrorTextSize, reply.size));
    PdeRef rgb;
    if (!doc || !MakeRgb(rgb, reply))
        return 0;
    CommandFont oddRecord, evenRecord;
    // A font that cannot be found returns 0 with no reply text written here.
    if (!oddRecord.Find(oddFont) || !evenRecord.Find(evenFont))
        return 0;
    UseFont(oddRecord, odd);
    UseFont(evenRecord, even);
    const PDEGraphicState gs = TextStampGState(rgb.get());
    int64_t first = f.number(2), last = f.number(3);
    if (!ClampLastPage(doc.get(), last, reply))
        return 0;
    const bool stampBlank = std::string_view(f.text(18)) == "1";
    for (int64_t i = first; i <= last; ++i) {
        // The selection is read from field 19 for each page; selection 3 picks no page, so nothing
        // is stamped but the file is still saved.
        if (!PicksPageNumber(f.number(19), i))
            continue;
        // Parity of the 1-based page: index 0 is page 1 and takes the odd style.
        const PageNumberStyle& style = (i + 1) % 2 != 0 ? odd : even;
        // Skipped pages are counted too: the number follows the index.
        const int64_t n = f.number(1) + (i - first);
        if (!StampPage(doc.get(), i, reply, [&](PDPage page) {
                return DrawPageNumber(page, n, style, gs, stampBlank, reply);
            }))
            return 0;
    }
    return SaveInFull(doc.get(), reply) ? 1 : 0;
}

// 2057: the bare number centred along the bottom edge of pages first to last (1-based).
int32_t CmdNumberPagesSimple(char* args, int32_t& argLength, ReplyBlock reply) {
    ArgumentFields f(args, argLength);
    // An empty font field means Courier.
    std::string fontName = *f.text(7) ? f.text(7) : "Courier";
    if (!FontNameFits(fontName.c_str(), reply))
        return 0;
    OpenDocument doc =
        OpenPdfDocument(f.text(0), reply.data, std::min(kHostErrorTextSize, reply.size));
    PdeRef rgb;
    if (!doc || !MakeRgb(rgb, reply))
        return 0;
    CommandFont font;
    if (!font.Find(fontName))
        return 0;
    const PDEGraphicState gs = TextStampGState(rgb.get());
    const double offset = LeadingDecimal(f.text(4)), distance = LeadingDecimal(f.text(5));
    // The size in points is clamped to 0..100000 before conversion.
    const double size = static_cast<double>(std::clamp<int64_t>(f.number(6), 0, 100000));
    int64_t n = f.number(1);
    // Pages here are 1-based and inclusive, hence page - 1; the end is re-read from field 3 each
    // time and not clamped, and n rises with every page, so first number 1 over pages 3 to 5
    // stamps 1, 2 and 3.
    for (int64_t page = f.number(2); page <= f.number(3); ++page, ++n) {
        if (!StampPage(doc.get(), page - 1, reply, [&](PDPage acquired) {
                return DrawCentredPageNumber(acquired, n, font.record().font, size, distance,
                                             offset, gs, reply);
            }))
            return 0;
        // One pending message is handled after each stamped page.
        PumpOneMessage();
    }
    return SaveInFull(doc.get(), reply) ? 1 : 0;
}

} // namespace qbsupport
