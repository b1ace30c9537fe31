// Command 2102: draw masks on a range of pages of a PDF file, replacing earlier masks.
#include "commands/masks.h"

#include "channel/arguments.h"
#include "commands/stamp_fields.h"
#include "host/host_handles.h"
#include "host/open_pdf.h"
#include "stamping/markers.h"
#include "stamping/masks.h"

#include <algorithm>

namespace qbsupport {

using namespace qbapi;

namespace {

// Host error texts written by this command are capped at this many bytes, or the reply size if
// smaller.
constexpr std::size_t kErrorTextSize = 255;
// Fields 0 to 4 are path, first, last, the skip-blank flag and the mask count, so the masks start
// at field 5.
constexpr std::size_t kFirstMaskField = 5;

void WriteError(ErrorCode code, ReplyBlock reply) {
    WriteHostErrorText(code, reply.data, std::min(kErrorTextSize, reply.size));
}

} // namespace

// 2102: masks on pages first to last of the file.
int32_t CmdDrawMasks(char* args, int32_t& argLength, ReplyBlock reply) {
    ClearReply(reply);
    ArgumentFields fields(args, argLength);
    int64_t count = fields.number(4);
    // A zero or negative count returns 0 before the file is opened, with the reply left cleared.
    if (count <= 0)
        return 0;
    std::vector<MaskRecord> masks;
    // Masks are read before the document opens, so a malformed list fails with the bad-parameter
    // text and the file is never opened.
    if (!ReadMasks(fields, kFirstMaskField, count, &masks)) {
        WriteError(err::kBadParameter, reply);
        return 0;
    }
    OpenDocument doc =
        OpenPdfDocument(fields.text(0), reply.data, std::min(kErrorTextSize, reply.size));
    if (!doc)
        return 0;
    int64_t first = fields.number(1), last = fields.number(2);
    bool skipBlank = fields.number(3) == 1;
    ErrorCode code = guarded([&] {
        // Only a negative last is replaced by the final index; unlike ClampLastPage, a last past
        // the end is kept as given.
        if (last < 0)
            last = Host().model->docGetNumPages(doc.get()) - 1;
    });
    if (code != kErrNone) {
        WriteError(code, reply);
        return 0;
    }
    bool failed = false;
    int masked = 0;
    for (int64_t i = first; i <= last && !failed; ++i) {
        code = guarded([&] {
            // Clamped to [-1, INT32_MAX] so a large 64-bit index cannot wrap into a valid 32-bit
            // page index.
            AcquiredPage page(doc.get(),
                              static_cast<ASInt32>(std::clamp<int64_t>(i, -1, INT32_MAX)));
            // Pages carrying the blank-page marker are skipped without counting as masked.
            if (skipBlank && PageHasMarker(page.get(), kTagBlankPage))
                return;
            if (DrawMasks(page.get(), true, masks, reply))
                ++masked;
            else
                failed = true;
        });
        // A host error writes its text and ends the loop through failed.
        if (code != kErrNone) {
            WriteError(code, reply);
            failed = true;
        }
    }
    // Saving needs no failure and at least one masked page; with first 2, last 4, all three pages
    // blank and skipBlank set, masked stays 0 and nothing is saved.
    if (failed || masked == 0)
        return 0; // the document closes unsaved: the file is unchanged
    return SavePdfDocument(doc.get(), reply.data, std::min(kErrorTextSize, reply.size)) ? 1 : 0;
}

} // namespace qbsupport
