/*
 * Stamps one line of text on a range of PDF pages and saves the file in place. The selection code
 * is checked before the file is opened, the last index is clamped, and the default font is found
 * through the string table. Each picked page is then stamped through StampPage, and a full save
 * follows.
 */
#include "commands/text_stamp.h"

#include "channel/arguments.h"
#include "commands/stamp_arguments.h"
#include "commands/stamp_fields.h"
#include "host/host_handles.h"
#include "host/open_pdf.h"
#include "resources/string_table.h"
#include "stamping/rotated_text.h"

#include <algorithm>

namespace qbsupport {

using namespace qbapi;

namespace {

// Pages first .. last by the selection; false at the first page that fails.
bool stampPages(PDDoc doc, PDEFont font, const ArgumentFields& f, const TextStampStyle& style,
                int64_t first, int64_t last, ReplyBlock reply) {
    // Blank pages are stamped only for the exact text "1"; behind is set by any non-zero number.
    const bool blank = std::string_view(f.text(13)) == "1", behind = f.number(14) != 0;
    for (int64_t i = first; i <= last; ++i)
        if (PicksPageNumber(f.number(12), i) && !StampPage(doc, i, reply, [&](PDPage page) {
                return StampTextOnPage(page, doc, font, f.text(9), style, blank, reply, behind);
            }))
            return false;
    return true;
}

} // namespace

// 2070: the text stamp on pages first to last, saved in place.
int32_t CmdStampText(char* args, int32_t& argLength, ReplyBlock reply) {
    ArgumentFields f(args, argLength);
    // Selection 3 picks no page, so the file is never opened.
    if (f.number(12) == 3)
        return 0;
    const TextStampStyle style = ReadTextStampStyle(f, 1);

    OpenDocument doc =
        OpenPdfDocument(f.text(0), reply.data, std::min(kHostErrorTextSize, reply.size));
    if (!doc)
        return 0;
    int64_t first = f.number(10), last = f.number(11);
    if (!ClampLastPage(doc.get(), last, reply))
        return 0;
    // An empty range after clamping succeeds without writing the file.
    if (first > last)
        return 1;
    CommandFont font;
    if (!font.Find(LoadResourceText(kStrDefaultFont)))
        return 0;
    // A failed page ends the command before SaveInFull, so nothing is saved.
    if (!stampPages(doc.get(), font.record().font, f, style, first, last, reply))
        return 0;
    return SaveInFull(doc.get(), reply) ? 1 : 0;
}

} // namespace qbsupport
