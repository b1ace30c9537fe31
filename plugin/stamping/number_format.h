// Page numbers worked into header and footer texts: a small printf of our own that knows only
// the integer conversions, so that a text from the user never reads or writes memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qbsupport {

// `format` with the page number n put into every integer conversion (d, i, u, x, X, o with
// their flags, width, precision and an h, hh or l modifier) and "%%" made one percent sign;
// any other conversion ("%s", "%n", "%*d", ...) stays as written. The result holds at most
// limit + 1 bytes: enough for the caller to cut it at a character boundary to `limit`.
std::string FormatPageNumber(std::string_view format, int32_t n, std::size_t limit);

} // namespace qbsupport
