#include "commands/stamp_removal.h"

#include "call/reply_block.h"
#include "channel/arguments.h"
#include "host/open_pdf.h"
#include "stamping/markers.h"

namespace qbsupport {

using namespace qbapi;

namespace {

// Removes the tag's sequences from every page and saves in full when one was found; a file
// without them is left as it was, bytes and time. The host's error text on failure, with the
// document closed unsaved.
int32_t RemoveFromEveryPage(const char* path, const char* tag, ReplyBlock reply) {
    ClearReply(reply);
    OpenDocument doc = OpenPdfDocument(path, reply.data, std::min(kHostErrorTextSize, reply.size));
    if (!doc)
        return 0;
    ErrorCode code = guarded([&] {
        std::vector<ASAtom> tags{Host().core->atomFromString(tag)};
        ASInt32 pages = Host().model->docGetNumPages(doc.get());
        bool removed = false;
        for (ASInt32 i = 0; i < pages; ++i) {
            AcquiredPage page(doc.get(), i);
            if (!PageHasMarker(page.get(), tag))
                continue;
            RemoveMarkers(page.get(), tags);
            Host().model->pageNotifyContentsDidChange(page.get());
            removed = true;
        }
        if (removed)
            Host().model->docSave(doc.get(), kSaveFull, nullptr, nullptr);
    });
    if (code != kErrNone) {
        WriteHostErrorText(code, reply.data, std::min(kHostErrorTextSize, reply.size));
        return 0;
    }
    return 1;
}

} // namespace

// 2069: page numbers removed from every page.
int32_t CmdRemovePageNumbers(char* args, int32_t& argLength, ReplyBlock reply) {
    ArgumentFields fields(args, argLength);
    return RemoveFromEveryPage(fields.text(0), kTagPageNumber, reply);
}

// 2072: the stamps of one tag removed from every page.
int32_t CmdRemoveTaggedContent(char* args, int32_t& argLength, ReplyBlock reply) {
    ArgumentFields fields(args, argLength);
    return RemoveFromEveryPage(fields.text(0), fields.text(1), reply);
}

} // namespace qbsupport
