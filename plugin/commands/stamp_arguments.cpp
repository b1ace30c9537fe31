/*
 * Helpers shared by the stamping commands: lenient number parsing, page selection by parity, font
 * lookup and release, page range clamping, and wrappers that acquire a page, stamp it and save the
 * document. Host calls run inside guarded, and a host error becomes text in the reply, capped at
 * kHostErrorTextSize, with the helper returning false.
 */
#include "commands/stamp_arguments.h"

#include "channel/arguments.h"
#include "resources/string_table.h"
#include "stamping/stamp_fonts.h"

#include "host/host_services.h"
#include "host/open_pdf.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace qbsupport {

// Lenient parse: leading blanks, one sign, digits, an optional fraction, stopping at any other
// character with no exponent; " -12.5mm" gives -12.5, "abc" gives 0.
double LeadingDecimal(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    double value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + (*p - '0');
    if (*p == '.') {
        double scale = 0.1;
        for (++p; *p >= '0' && *p <= '9'; ++p, scale /= 10)
            value += (*p - '0') * scale;
    }
    return negative ? -value : value;
}

bool PicksPageNumber(int64_t selection, int64_t index) {
    // Parity of the 1-based page: selection 1 picks odd pages, 2 even, 3 none, anything else all;
    // index 0 is page 1 and so odd.
    const bool odd = (index + 1) % 2 != 0;
    switch (selection) {
    case 1:
        return odd;
    case 2:
        return !odd;
    case 3:
        return false;
    default:
        return true;
    }
}

double FixedField(const char* text) {
    // The text holds a 16.16 number, so "98304" gives 1.5.
    return static_cast<double>(LeadingNumber(text)) / 65536.0;
}

bool FontNameFits(const char* name, ReplyBlock reply) {
    // The name must be shorter than kFontRecordText, so a name of exactly that many characters is
    // refused.
    if (std::strlen(name) < kFontRecordText)
        return true;
    PutText(reply, LoadResourceText(kStrFontNameTooLong));
    return false;
}

CommandFont::~CommandFont() {
    // Only a found font is released, and the release runs inside guarded so a host error does not
    // escape the destructor.
    if (record_.font != nullptr)
        qbapi::guarded([&] { Host().sysFont->fontRelease(record_.font); });
}

bool CommandFont::Find(const std::string& name) {
    // A name that is not a standard font name is looked up as a system font, and that choice is
    // kept for UseFont.
    system_ = !IsStandardFontName(name.c_str());
    return FindStampFont(name.c_str(), system_, record_);
}

void UseFont(const CommandFont& font, PageNumberStyle& style) {
    style.font = font.record();
    style.systemFont = font.IsSystemFont();
}

int32_t PageIndex(int64_t index) {
    // Clamped to [-1, INT32_MAX] so a 64-bit index never wraps into a valid 32-bit page index.
    return static_cast<int32_t>(std::clamp<int64_t>(index, -1, INT32_MAX));
}

void WriteStampError(qbapi::ErrorCode code, ReplyBlock reply) {
    WriteHostErrorText(code, reply.data, std::min(reply.size, kHostErrorTextSize));
}

bool MakeRgb(PdeRef& rgb, ReplyBlock reply) {
    qbapi::ErrorCode code = qbapi::guarded([&] {
        rgb = PdeRef(
            Host().editWrite->colorSpaceCreateFromName(Host().core->atomFromString("DeviceRGB")));
    });
    if (code != qbapi::kErrNone)
        WriteStampError(code, reply);
    return code == qbapi::kErrNone;
}

bool ClampLastPage(qbapi::PDDoc doc, int64_t& last, ReplyBlock reply) {
    qbapi::ErrorCode code = qbapi::guarded([&] {
        int64_t pages = Host().model->docGetNumPages(doc);
        // -1 or an index past the end becomes the last page, so a 10-page file with last 50 gives
        // 9; other negative values are kept.
        if (last == -1 || last >= pages)
            last = pages - 1;
    });
    if (code != qbapi::kErrNone)
        WriteStampError(code, reply);
    return code == qbapi::kErrNone;
}

bool StampPage(qbapi::PDDoc doc, int64_t index, ReplyBlock reply,
               const std::function<bool(qbapi::PDPage)>& stamp) {
    bool ok = false;
    qbapi::ErrorCode code = qbapi::guarded([&] {
        AcquiredPage page(doc, PageIndex(index));
        ok = stamp(page.get());
        // The host is told the contents changed only when the stamp function reports success.
        if (ok)
            Host().model->pageNotifyContentsDidChange(page.get());
    });
    if (code != qbapi::kErrNone)
        WriteStampError(code, reply);
    // True needs both no host error and the stamp function's own success.
    return code == qbapi::kErrNone && ok;
}

bool SaveInFull(qbapi::PDDoc doc, ReplyBlock reply) {
    return SavePdfDocument(doc, reply.data, std::min(reply.size, kHostErrorTextSize));
}

} // namespace qbsupport
