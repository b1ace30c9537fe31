// A page from the image library as text recognition reads it: grey samples, rows top first.
#pragma once

#include "imaging/dib_page.h"
#include "recognition/recognised_page.h"

#include <optional>

namespace qbsupport {

// The DIB's pixels as grey levels (colour-table entries and true colour weighted as luma), its
// resolution in pixels per inch by the image library's factor. Nullopt when memory is short.
std::optional<GreyPage> GreyPageOf(const DibPage& page);

} // namespace qbsupport
