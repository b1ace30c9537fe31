// What the text stamp, page number and header commands share: decimal fractions, 16.16
// values, page selections, font names, and the steps around their pages.
#pragma once

#include "call/reply_block.h"
#include "host/host_handles.h"
#include "stamping/page_numbers.h"
#include "stamping/stamp_fonts.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qbsupport {

// A decimal number with an optional fraction ("-2.75"), read the same in every locale; stops
// at the first character that does not belong to it; no digits reads as 0.
double LeadingDecimal(const char* text);

// Whether a selection code picks page index i, tested on the page's number i + 1: 1 odd
// numbers, 2 even numbers, 3 none, any other all.
bool PicksPageNumber(int64_t selection, int64_t index);

// A 16.16 value written as a decimal integer, as points or millimetres.
double FixedField(const char* text);

// False, with the refusal in reply, for a font name longer than 99 characters: cutting it
// could pick another font.
bool FontNameFits(const char* name, ReplyBlock reply);

// A stamp font looked up for one command and released when the command ends.
class CommandFont {
public:
    CommandFont() = default;
    ~CommandFont();
    CommandFont(const CommandFont&) = delete;
    CommandFont& operator=(const CommandFont&) = delete;
    // FindStampFont, a system font when the name is not one of the standard ones.
    bool Find(const std::string& name);
    const FontRecord& record() const { return record_; }
    bool IsSystemFont() const { return system_; }

private:
    FontRecord record_;
    bool system_ = false;
};

// The font as the page numbers of style are drawn in; the style holds no reference of its own.
void UseFont(const CommandFont& font, PageNumberStyle& style);

// The page index a request names, as the host takes it (out of range stays out of range).
int32_t PageIndex(int64_t index);

// The host's error text for code into the reply (512 bytes at most).
void WriteStampError(qbapi::ErrorCode code, ReplyBlock reply);

// The DeviceRGB colour space into rgb; false with the host's error text in reply.
bool MakeRgb(PdeRef& rgb, ReplyBlock reply);

// last made the document's last index when it is -1 or past the end; false with the host's
// error text in reply.
bool ClampLastPage(qbapi::PDDoc doc, int64_t& last, ReplyBlock reply);

// Acquires page index, runs stamp on it and tells the host the page changed when it succeeds;
// false when it fails or a host error ends it (the error's text then in reply).
bool StampPage(qbapi::PDDoc doc, int64_t index, ReplyBlock reply,
               const std::function<bool(qbapi::PDPage)>& stamp);

// Saves the document in full to its own path; false with the host's error text in reply.
bool SaveInFull(qbapi::PDDoc doc, ReplyBlock reply);

} // namespace qbsupport
