// The small fields of the assembly commands: blank-page items, rotation codes and insert flags.
#pragma once

#include "pdfhost/api/types.h"

#include <cstdint>
#include <string_view>

namespace qbsupport {

// An item of a page list that stands for a new blank page rather than a file.
bool IsBlankPageItem(std::string_view item);

// Whole points, each within what a 16.16 value holds.
struct BlankPageSize {
    int32_t width = 0;
    int32_t height = 0;
};

// The width is the number from character 2, the height the one from character 12; an item too
// short for a number reads it as 0.
BlankPageSize ParseBlankPageSize(std::string_view item);
// Media box (0, height) .. (width, 0).
qbapi::ASFixedRect BlankPageBox(const BlankPageSize& size);

struct RotationChange {
    bool write = false;  // code 0 leaves the page alone
    int32_t degrees = 0; // what to write
};

// The page's new rotation for a rotation code: 1-3 turn by 90, 180, 270 degrees, 4-7 set 0, 90,
// 180, 270; other codes write the current rotation back.
RotationChange RotationFromCode(int64_t code, int32_t current);

// The host's insert options for the request's flags: bit 0 everything, bit 1 bookmarks, bit 2
// article threads.
qbapi::ASUns16 HostInsertFlags(int64_t flags);

// A request's decimal number within `text`: blanks, one sign, digits. Saturates at the int32
// range.
int32_t FieldNumber(std::string_view text);

} // namespace qbsupport
