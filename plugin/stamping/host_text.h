// Host code page texts in fixed fields: copies that stop at a character boundary.
#pragma once

#include <cstddef>
#include <string_view>

namespace qbsupport {

// The longest prefix of text, at most limit bytes, that ends on a whole character of the host
// code page (UTF-8 or a Shift-JIS family code page; any other is taken as single-byte).
std::size_t HostTextPrefix(std::string_view text, std::size_t limit);

// Copies text into field (size bytes, NUL included), cut at a character boundary. Returns
// false when the text had to be cut.
bool CopyHostText(char* field, std::size_t size, std::string_view text);

} // namespace qbsupport
