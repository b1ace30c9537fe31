// Command 2071: stamp a picture on pages first to last of a PDF file.
#include "commands/image_stamp.h"

#include "channel/arguments.h"
#include "commands/stamp_arguments.h"
#include "commands/stamp_fields.h"
#include "host/host_handles.h"
#include "host/open_pdf.h"
#include "resources/string_table.h"
#include "stamping/image_stamp.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qbsupport {

using namespace qbapi;

namespace {

ImageStamp StampFrom(const ArgumentFields& fields) {
    ImageStamp stamp = ReadImageStamp(fields, 1);
    stamp.stampBlankPages = std::strcmp(fields.text(10), "1") == 0;
    stamp.behind = fields.number(11) != 0;
    return stamp;
}

// Stamps the selected pages; false at the first failure (the reply says why).
bool StampPages(PDDoc doc, int64_t first, int64_t last, int64_t selection, const ImageStamp& stamp,
                ReplyBlock reply, bool* stamped) {
    PictureRun run;
    for (int64_t i = first; i <= last; ++i) {
        if (selection == 3)
            *stamped = true;
        if (!PicksPageNumber(selection, i))
            continue;
        if (!StampPage(doc, i, reply,
                       [&](PDPage page) { return StampImageOnPage(page, stamp, reply, &run); }))
            return false;
        *stamped = true;
    }
    return true;
}

} // namespace

// 2071: the picture stamp on pages first to last of the file.
int32_t CmdStampImage(char* args, int32_t& argLength, ReplyBlock reply) {
    ClearReply(reply);
    ArgumentFields fields(args, argLength);
    OpenDocument doc =
        OpenPdfDocument(fields.text(0), reply.data, std::min(kHostErrorTextSize, reply.size));
    if (!doc)
        return 0;
    int64_t first = fields.number(7), last = fields.number(8);
    ErrorCode code = guarded([&] {
        ASInt32 pages = Host().model->docGetNumPages(doc.get());
        if (last < 0 || last >= pages)
            last = pages - 1;
    });
    if (code != kErrNone) {
        WriteStampError(code, reply);
        return 0;
    }
    if (first > last)
        return 1; // nothing to do; the file is not rewritten
    bool stamped = false;
    if (!StampPages(doc.get(), first, last, fields.number(9), StampFrom(fields), reply, &stamped))
        return 0; // the document closes unsaved: the file is unchanged
    if (!stamped) {
        PutText(reply, LoadResourceText(kStrNothingStamped));
        return 0;
    }
    return SavePdfDocument(doc.get(), reply.data, std::min(kHostErrorTextSize, reply.size)) ? 1 : 0;
}

} // namespace qbsupport
