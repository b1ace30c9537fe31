/*
 * Runs command 3000 over one PDF file. It reads and checks the job, refuses unfit font names and,
 * when the picture stamp is on, a bad image path, then opens the file and counts its pages.
 * JobTools is built once (fonts, RGB colour, graphic state and removal atoms) and shared by every
 * page, and each page passes through stampSteps inside StampPage. A failure on any page returns 0
 * before SaveInFull, so the file is saved only once, in full, after every page has succeeded. One
 * message is pumped between pages.
 */
#include "commands/composite_job.h"

#include "commands/composite_fields.h"
#include "commands/path_arguments.h"
#include "commands/stamp_arguments.h"
#include "host/host_handles.h"
#include "host/open_pdf.h"
#include "host/pump_message.h"
#include "resources/string_table.h"
#include "stamping/markers.h"
#include "stamping/text_stamp.h"

#include <algorithm>

namespace qbsupport {

using namespace qbapi;

namespace {

// Field 66 lies inside the picture stamp's fields (62 onward). It is the one path checked, with -1
// for no output field.
constexpr std::size_t kImagePathField = 66;

// What the set-up makes once for the whole job.
struct JobTools {
    // The RGB colour must exist before gs is built from it.
    PdeRef rgb;
    PDEGraphicState gs{}; // page numbers and headers
    CommandFont textFont, oddFont, evenFont, headerFont, footerFont;
    std::vector<ASAtom> removeTags;
    PictureRun picture; // read on the first page that shows it, then shared
};

// A name that cannot be a font refuses the job before the file is opened.
bool fontNamesFit(const CompositeJob& job, ReplyBlock reply) {
    // Only the names of enabled steps are checked. The text stamp's font comes from the resource
    // default and is not checked here. The first unfit name stops the remaining checks.
    return (!job.numbers.on || (FontNameFits(job.numbers.oddFont.c_str(), reply) &&
                                FontNameFits(job.numbers.evenFont.c_str(), reply))) &&
           (!job.headers.on || (FontNameFits(job.headers.header.fontName.c_str(), reply) &&
                                FontNameFits(job.headers.footer.fontName.c_str(), reply)));
}

// The fonts of the enabled steps; false, with nothing in reply, when one cannot be found.
bool findFonts(CompositeJob& job, JobTools& tools) {
    // Each step's fonts are looked up only when that step is on.
    if (job.text.on && !tools.textFont.Find(LoadResourceText(kStrDefaultFont)))
        return false;
    if (job.numbers.on) {
        if (!tools.oddFont.Find(job.numbers.oddFont) || !tools.evenFont.Find(job.numbers.evenFont))
            return false;
        // The found fonts are bound into the odd and even styles before any page is drawn.
        UseFont(tools.oddFont, job.numbers.odd);
        UseFont(tools.evenFont, job.numbers.even);
    }
    return !job.headers.on || (tools.headerFont.Find(job.headers.header.fontName) &&
                               tools.footerFont.Find(job.headers.footer.fontName));
}

bool internTags(const CompositeJob& job, JobTools& tools, ReplyBlock reply) {
    // Atoms are made inside guarded, so a host error becomes reply text instead of leaving the
    // call. Their order follows removeTags.
    ErrorCode code = guarded([&] {
        for (const std::string& tag : job.removeTags)
            tools.removeTags.push_back(Host().core->atomFromString(tag.c_str()));
    });
    if (code != kErrNone)
        WriteStampError(code, reply);
    return code == kErrNone;
}

bool drawMasks(const CompositeJob& job, PDPage page, ReplyBlock reply) {
    // Masks switched on with zero records fail with a text on the first picked page, because
    // readMasks accepts a count of 0 when exactly 90 fields are sent.
    if (job.masks.masks.empty()) {
        PutText(reply, LoadResourceText(kStrNoMasks));
        return false;
    }
    return DrawMasks(page, job.masks.replace, job.masks.masks, reply);
}

bool numberPage(const CompositeJob& job, const JobTools& tools, PDPage page, int64_t i,
                ReplyBlock reply) {
    const auto& n = job.numbers;
    // Skipped pages are counted too: the number follows the index.
    const int64_t number = n.firstNumber + (i - n.pages.first);
    // The style follows the 1-based page: index 0 is page 1, so it gets the odd style.
    return DrawPageNumber(page, number, (i + 1) % 2 != 0 ? n.odd : n.even, tools.gs, n.stampBlank,
                          reply);
}

bool headPage(const CompositeJob& job, const JobTools& tools, PDPage page, int64_t i,
              ReplyBlock reply) {
    const auto& h = job.headers;
    // The band presence is passed where command 2075 passes its field-23 flags.
    return StampHeaderFooterPage(page, PageIndex(i), h.offset, h.header, h.footer, tools.gs,
                                 h.header.presence, tools.headerFont.record(),
                                 tools.footerFont.record(), h.includeBlank, reply);
}

bool stampPictureAndText(const CompositeJob& job, JobTools& tools, PDDoc doc, PDPage page,
                         int64_t i, ReplyBlock reply) {
    auto text = [&] {
        const auto& t = job.text;
        return !t.on || !t.pages.Picks(i) ||
               StampTextOnPage(page, doc, tools.textFont.record().font, t.tag, t.style,
                               t.stampBlank, reply, t.behind);
    };
    auto picture = [&] {
        return !job.image.on || !job.image.pages.Picks(i) ||
               StampImageOnPage(page, job.image.stamp, reply, &tools.picture);
    };
    // Because && stops at the first false result, a failing first stamp skips the second. A step
    // that is off or not picked counts as success.
    return job.textFirst ? text() && picture() : picture() && text();
}

// Every step of the job on page i, in order; false at the first that fails. Raises the host's
// error.
bool stampSteps(const CompositeJob& job, JobTools& tools, PDDoc doc, PDPage page, int64_t i,
                ReplyBlock reply) {
    // Removal runs before the blank test, so a marked blank page still loses earlier stamps even
    // when no step draws on it.
    RemoveMarkers(page, tools.removeTags);
    if (!job.includeBlankPages && PageHasMarker(page, kTagBlankPage))
        return true;
    if (job.masks.on && job.masks.pages.Picks(i) && !drawMasks(job, page, reply))
        return false;
    if (job.numbers.on && job.numbers.pages.Picks(i) && !numberPage(job, tools, page, i, reply))
        return false;
    if (job.headers.on && job.headers.pages.Picks(i) && !headPage(job, tools, page, i, reply))
        return false;
    return stampPictureAndText(job, tools, doc, page, i, reply);
}

bool pageCount(PDDoc doc, int64_t& pages, ReplyBlock reply) {
    ErrorCode code = guarded([&] { pages = Host().model->docGetNumPages(doc); });
    if (code != kErrNone) {
        WriteStampError(code, reply);
        return false;
    }
    // A document with no pages is refused with a text. A host error instead returns through
    // WriteStampError.
    if (pages <= 0)
        PutText(reply, LoadResourceText(kStrNoPages));
    return pages > 0;
}

} // namespace

int32_t CmdCompositeJob(char* args, int32_t& argLength, ReplyBlock reply) {
    ClearReply(reply);
    ArgumentFields f(args, argLength);
    CompositeJob job;
    const char* refusal = nullptr;
    if (!ReadCompositeJob(f, job, &refusal) ||
        (job.image.on && (refusal = RefusePathFields(f, {kImagePathField}, -1)) != nullptr)) {
        PutText(reply, refusal);
        return 0;
    }
    if (!fontNamesFit(job, reply))
        return 0;
    OpenDocument doc =
        OpenPdfDocument(job.path, reply.data, std::min(kHostErrorTextSize, reply.size));
    int64_t pages = 0;
    if (!doc || !pageCount(doc.get(), pages, reply))
        return 0;
    JobTools tools;
    if (!findFonts(job, tools))
        return 0; // the file is left as it was, and the reply empty
    if (!MakeRgb(tools.rgb, reply) || !internTags(job, tools, reply))
        return 0;
    tools.gs = TextStampGState(tools.rgb.get());
    // Pages are stamped in index order, and the first failing page stops the loop.
    for (int64_t i = 0; i < pages; ++i) {
        if (!StampPage(doc.get(), i, reply, [&](PDPage page) {
                return stampSteps(job, tools, doc.get(), page, i, reply);
            }))
            return 0; // the document closes unsaved: the file is unchanged
        PumpOneMessage();
    }
    return SaveInFull(doc.get(), reply) ? 1 : 0;
}

} // namespace qbsupport
