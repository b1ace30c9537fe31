// The host code page: the encoding of the single-byte (or double-byte) texts that programs,
// files and peers exchange. It is the locale's codeset unless set explicitly.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qb {

// Name of the host code page as iconv knows it ("UTF-8", "CP932", ...).
std::string HostCodePage();
// Sets the host code page for this process ("UTF-8", "CP932"); an empty name returns to the
// locale's codeset. Returns false (and changes nothing) when iconv cannot convert it.
bool SetHostCodePage(const std::string& codePage);

// Whole-text conversions; empty when the input holds a sequence that is invalid in its encoding
// or a character that the target cannot represent.
std::optional<std::string> HostToUtf8(std::string_view host);
std::optional<std::string> Utf8ToHost(std::string_view utf8);
std::optional<std::u16string> HostToUtf16(std::string_view host);
std::optional<std::string> Utf16ToHost(std::u16string_view utf16);

// Converts into a caller's buffer of `size` bytes. Writes at most size - 1 bytes of whole
// characters and a terminating NUL (nothing when size is 0). Conversion stops at the first
// character that does not fit or cannot be converted. Returns the bytes written before the NUL.
struct BufferConversion {
    std::size_t length = 0;
    bool complete = false; // the whole input was converted
};
BufferConversion Utf8ToHostBuffer(std::string_view utf8, char* buffer, std::size_t size);
BufferConversion Utf16ToHostBuffer(std::u16string_view utf16, char* buffer, std::size_t size);
BufferConversion HostToUtf8Buffer(std::string_view host, char* buffer, std::size_t size);

// Generic conversion between two iconv encodings; empty on any invalid or unconvertible input.
std::optional<std::string> ConvertText(std::string_view input, const char* from, const char* to);

} // namespace qb
