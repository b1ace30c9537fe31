#include "commands/page_numbers.h"

#include "channel/arguments.h"
#include "commands/stamp_arguments.h"
#include "host/host_handles.h"
#include "host/open_pdf.h"
#include "host/pump_message.h"
#include "stamping/page_numbers.h"
#include "stamping/text_stamp.h"

#include <algorithm>

namespace qbsupport {

using namespace qbapi;

namespace {

constexpr std::size_t kOddStyle = 4, kEvenStyle = 11;

void writeError(ErrorCode code, ReplyBlock reply) {
    WriteHostErrorText(code, reply.data, std::min(reply.size, kHostErrorTextSize));
}

// The style whose fields start at `at`: position, margins, size, font, prefix, suffix.
void readStyle(const ArgumentFields& f, std::size_t at, PageNumberStyle& style) {
    style.position = static_cast<int32_t>(std::clamp<int64_t>(f.number(at), 0, 10));
    style.horizontalMargin = LeadingDecimal(f.text(at + 1)) / 65536.0;
    style.verticalMargin = LeadingDecimal(f.text(at + 2)) / 65536.0;
    style.size = FixedField(f.text(at + 3));
    style.prefix = f.text(at + 5);
    style.suffix = f.text(at + 6);
}

bool savedInFull(PDDoc doc, ReplyBlock reply) {
    ErrorCode code = guarded([&] { Host().model->docSave(doc, kSaveFull, nullptr, nullptr); });
    if (code != kErrNone)
        writeError(code, reply);
    return code == kErrNone;
}

// One page of 2068: acquire, draw, tell the host. False with the reply written.
bool numberPage(PDDoc doc, int64_t index, int64_t n, const PageNumberStyle& style,
                const PDEGraphicState& gs, bool stampBlank, ReplyBlock reply) {
    bool ok = false;
    ErrorCode code = guarded([&] {
        AcquiredPage page(doc, PageIndex(index));
        ok = DrawPageNumber(page.get(), n, style, gs, stampBlank, reply);
        if (ok)
            Host().model->pageNotifyContentsDidChange(page.get());
    });
    if (code != kErrNone)
        writeError(code, reply);
    return code == kErrNone && ok;
}

} // namespace

// 2068: numbers with prefix and suffix, odd and even styles, on pages first to last.
int32_t CmdNumberPages(char* args, int32_t& argLength, ReplyBlock reply) {
    ArgumentFields f(args, argLength);
    PageNumberStyle odd, even;
    readStyle(f, kOddStyle, odd);
    readStyle(f, kEvenStyle, even);
    const char* oddFont = f.text(kOddStyle + 4);
    const char* evenFont = f.text(kEvenStyle + 4);
    if (!FontNameFits(oddFont, reply) || !FontNameFits(evenFont, reply))
        return 0;
    OpenDocument doc =
        OpenPdfDocument(f.text(0), reply.data, std::min(kHostErrorTextSize, reply.size));
    if (!doc)
        return 0;
    CommandFont oddRecord, evenRecord;
    PdeRef rgb;
    ErrorCode code = guarded([&] {
        rgb = PdeRef(
            Host().editWrite->colorSpaceCreateFromName(Host().core->atomFromString("DeviceRGB")));
    });
    if (code != kErrNone) {
        writeError(code, reply);
        return 0;
    }
    if (!oddRecord.Find(oddFont) || !evenRecord.Find(evenFont))
        return 0;
    odd.font = oddRecord.record();
    odd.systemFont = oddRecord.IsSystemFont();
    even.font = evenRecord.record();
    even.systemFont = evenRecord.IsSystemFont();
    const PDEGraphicState gs = TextStampGState(static_cast<PDEColorSpace>(rgb.get()));

    int64_t first = f.number(2), last = f.number(3);
    code = guarded([&] {
        int64_t pages = Host().model->docGetNumPages(doc.get());
        if (last < 0 || last >= pages)
            last = pages - 1;
    });
    if (code != kErrNone) {
        writeError(code, reply);
        return 0;
    }
    const bool stampBlank = std::string_view(f.text(18)) == "1";
    const int64_t selection = f.number(19);
    for (int64_t i = first; i <= last; ++i) {
        if (!PicksPageNumber(selection, i))
            continue;
        const PageNumberStyle& style = (i + 1) % 2 != 0 ? odd : even;
        // Skipped pages are counted too: the number follows the index.
        if (!numberPage(doc.get(), i, f.number(1) + (i - first), style, gs, stampBlank, reply))
            return 0;
    }
    return savedInFull(doc.get(), reply) ? 1 : 0;
}

// 2057: the bare number centred along the bottom edge of pages first to last (1-based).
int32_t CmdNumberPagesSimple(char* args, int32_t& argLength, ReplyBlock reply) {
    ArgumentFields f(args, argLength);
    std::string fontName = *f.text(7) ? f.text(7) : "Courier";
    if (!FontNameFits(fontName.c_str(), reply))
        return 0;
    OpenDocument doc =
        OpenPdfDocument(f.text(0), reply.data, std::min(kHostErrorTextSize, reply.size));
    if (!doc)
        return 0;
    PdeRef rgb;
    ErrorCode code = guarded([&] {
        rgb = PdeRef(
            Host().editWrite->colorSpaceCreateFromName(Host().core->atomFromString("DeviceRGB")));
    });
    if (code != kErrNone) {
        writeError(code, reply);
        return 0;
    }
    CommandFont font;
    if (!font.Find(fontName))
        return 0;
    const PDEGraphicState gs = TextStampGState(static_cast<PDEColorSpace>(rgb.get()));
    const double offset = LeadingDecimal(f.text(4)), distance = LeadingDecimal(f.text(5));
    const double size = static_cast<double>(std::clamp<int64_t>(f.number(6), 0, 100000));
    int64_t n = f.number(1);
    for (int64_t page = f.number(2); page <= f.number(3); ++page, ++n) {
        bool ok = false;
        code = guarded([&] {
            AcquiredPage acquired(doc.get(), PageIndex(page - 1));
            ok = DrawCentredPageNumber(acquired.get(), n, font.record().font, size, distance,
                                       offset, gs, reply);
            if (ok)
                Host().model->pageNotifyContentsDidChange(acquired.get());
        });
        if (code != kErrNone)
            writeError(code, reply);
        if (code != kErrNone || !ok)
            return 0;
        PumpOneMessage();
    }
    return savedInFull(doc.get(), reply) ? 1 : 0;
}

} // namespace qbsupport
