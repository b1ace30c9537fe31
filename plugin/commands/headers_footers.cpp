/*
 * Runs commands 2075 and 2076 on a PDF file. Command 2075 reads two bands, the offset, the flags
 * and the blank switch, opens the file, limits the last page, builds the RGB graphic state and
 * both fonts, stamps each picked page through a HeaderFooterJob, and saves in full. Command 2076
 * makes atoms for the flagged positions, removes those markers from the picked pages inside one
 * guarded block, and saves. The two commands use different selection tests: PicksPageNumber and
 * picksIndex.
 */
#include "commands/headers_footers.h"

#include "channel/arguments.h"
#include "commands/stamp_arguments.h"
#include "commands/stamp_fields.h"
#include "host/host_handles.h"
#include "host/open_pdf.h"
#include "host/pump_message.h"
#include "stamping/header_footer.h"
#include "stamping/markers.h"
#include "stamping/text_stamp.h"

#include <algorithm>
#include <iterator>

namespace qbsupport {

using namespace qbapi;

namespace {

// The header band takes fields 5 to 13 and the footer band fields 14 to 22. Field 23 holds the
// flags and field 24 the blank switch.
constexpr std::size_t kHeaderFields = 5, kFooterFields = 14;

struct HeaderFooterJob {
    PDDoc doc;
    HeaderFooterSettings header, footer;
    // Both pointers point to fonts local to CmdAddHeadersFooters, so the job is valid only while
    // that call runs.
    const CommandFont* headerFont;
    const CommandFont* footerFont;
    PDEGraphicState gs;
    int32_t offset;
    uint8_t formatFlags;
    bool includeBlank;
};

bool stampPage(const HeaderFooterJob& job, int64_t i, ReplyBlock reply) {
    if (!StampPage(job.doc, i, reply, [&](PDPage page) {
            return StampHeaderFooterPage(page, PageIndex(i), job.offset, job.header, job.footer,
                                         job.gs, job.formatFlags, job.headerFont->record(),
                                         job.footerFont->record(), job.includeBlank, reply);
        }))
        return false;
    // A message is pumped only after a page succeeds.
    PumpOneMessage();
    return true;
}

// Whether 2076's selection code picks index i: 1 odd indices, 2 even ones, any other all.
bool picksIndex(int64_t selection, int64_t i) {
    // With selection 1, index 3 (the fourth page) is picked; with selection 2 it is not.
    return selection == 1 ? i % 2 != 0 : selection == 2 ? i % 2 == 0 : true;
}

} // namespace

// 2075: header and footer texts on pages first to last.
int32_t CmdAddHeadersFooters(char* args, int32_t& argLength, ReplyBlock reply) {
    ArgumentFields f(args, argLength);
    HeaderFooterJob job{};
    job.header = ReadHeaderFooterBand(f, kHeaderFields);
    job.footer = ReadHeaderFooterBand(f, kFooterFields);
    job.header.presence = job.footer.presence = HeaderFooterPresence(job.header, job.footer);
    job.offset = static_cast<int32_t>(std::clamp<int64_t>(f.number(4), INT32_MIN, INT32_MAX));
    // Only the low eight bits are kept, so 257 becomes 1.
    job.formatFlags = static_cast<uint8_t>(f.number(23));
    // Only exactly 1 turns this on; any other value leaves blank pages out.
    job.includeBlank = f.number(24) == 1;
    if (!FontNameFits(job.header.fontName.c_str(), reply) ||
        !FontNameFits(job.footer.fontName.c_str(), reply))
        return 0;
    OpenDocument doc =
        OpenPdfDocument(f.text(0), reply.data, std::min(kHostErrorTextSize, reply.size));
    if (!doc)
        return 0;
    job.doc = doc.get();
    int64_t first = f.number(1), last = f.number(2);
    PdeRef rgb;
    // last goes to ClampLastPage before the loop uses it.
    if (!ClampLastPage(doc.get(), last, reply) || !MakeRgb(rgb, reply))
        return 0;
    job.gs = TextStampGState(rgb.get());
    // Both fonts are looked up even when one band has no text.
    CommandFont headerFont, footerFont;
    if (!headerFont.Find(job.header.fontName) || !footerFont.Find(job.footer.fontName))
        return 0;
    job.headerFont = &headerFont;
    job.footerFont = &footerFont;
    const int64_t selection = f.number(3);
    // Pages the selection skips are not stamped and pump no message.
    for (int64_t i = first; i <= last; ++i)
        if (PicksPageNumber(selection, i) && !stampPage(job, i, reply))
            return 0;
    return SaveInFull(doc.get(), reply) ? 1 : 0;
}

// 2076: the flagged header and footer sequences taken off pages first to last.
int32_t CmdRemoveHeadersFooters(char* args, int32_t& argLength, ReplyBlock reply) {
    ArgumentFields f(args, argLength);
    OpenDocument doc =
        OpenPdfDocument(f.text(0), reply.data, std::min(kHostErrorTextSize, reply.size));
    if (!doc)
        return 0;
    // Fields 2 .. 7 in order: header left, centre, right, footer left, centre, right.
    static const std::pair<StampBand, StampPosition> kTexts[] = {
        {kBandHeader, kPositionLeft}, {kBandHeader, kPositionCentre}, {kBandHeader, kPositionRight},
        {kBandFooter, kPositionLeft}, {kBandFooter, kPositionCentre}, {kBandFooter, kPositionRight},
    };
    // The page range and the selection code come after the six flag fields 1 to 6.
    int64_t first = f.number(7), last = f.number(8);
    const int64_t selection = f.number(9);
    // Only a file that cannot be opened says why; other failures leave the reply empty.
    ErrorCode code = guarded([&] {
        std::vector<ASAtom> tags;
        for (std::size_t k = 0; k < std::size(kTexts); ++k)
            if (f.number(1 + k) != 0)
                tags.push_back(
                    Host().core->atomFromString(TextStampTag(kTexts[k].first, kTexts[k].second)));
        // A last of -1 runs to the final page; with 10 pages, last becomes 9.
        if (last == -1)
            last = Host().model->docGetNumPages(doc.get()) - 1;
        for (int64_t i = first; i <= last; ++i) {
            if (!picksIndex(selection, i))
                continue;
            AcquiredPage page(doc.get(), PageIndex(i));
            RemoveMarkers(page.get(), tags);
            // The host is told of the change while the page is still acquired.
            Host().model->pageNotifyContentsDidChange(page.get());
        }
        // A null path saves the document to its own file.
        Host().model->docSave(doc.get(), kSaveFull, nullptr, nullptr);
    });
    return code == kErrNone ? 1 : 0;
}

} // namespace qbsupport
