/*
 * Maps between Unicode code points, WinAnsiEncoding codes and host code page text, and looks up
 * the standard font metrics. HostToCodePoints decodes host text into code points. HostToWinAnsi
 * passes those through WinAnsiCode. WinAnsiToUnicode goes the other way, one code at a time.
 */
#include "fonts/standard_fonts.h"

#include "platform/code_page.h"

namespace qbhost {
namespace {

const StandardFontMetrics kStandardFonts[] = {
#include "fonts/standard_metrics.inc"
};

// Unicode of WinAnsi codes 0x80..0x9F; 0 where the code is undefined.
constexpr char16_t kWinAnsiHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

// Linear search by exact, case-sensitive name; returns a pointer into the static table, so it
// stays valid for the whole process.
const StandardFontMetrics* FindStandardFont(std::string_view name) {
    for (const auto& font : kStandardFonts)
        if (name == font.name)
            return &font;
    return nullptr;
}

// Code points below 0x80 and from 0xA0 to 0xFF are their own WinAnsi codes, for example U+00E9
// gives 0xE9. Code points from 0x80 to 0x9F are not passed through; only the table search can map
// anything to those codes.
int WinAnsiCode(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<int>(cp);
    for (int i = 0; i < 32; ++i)
        if (kWinAnsiHigh[i] != 0 && kWinAnsiHigh[i] == cp)
            return 0x80 + i;
    return -1;
}

// Out-of-range codes give 0, as do the table's undefined slots, so 0 means "no character" to
// callers.
char32_t WinAnsiToUnicode(int code) {
    if (code < 0 || code > 0xFF)
        return 0;
    if (code >= 0x80 && code < 0xA0)
        return kWinAnsiHigh[code - 0x80];
    return static_cast<char32_t>(code);
}

std::u32string HostToCodePoints(std::string_view host) {
    std::u32string out;
    // Converts the whole string to UTF-32LE in one call; every four bytes form one code point,
    // assembled little-endian.
    if (auto utf32 = qb::ConvertText(host, qb::HostCodePage().c_str(), "UTF-32LE")) {
        const std::string& bytes = *utf32;
        out.reserve(bytes.size() / 4);
        // A trailing group shorter than four bytes is dropped.
        for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + i);
            out.push_back(static_cast<char32_t>(b[0] | (b[1] << 8) | (b[2] << 16) |
                                                (static_cast<uint32_t>(b[3]) << 24)));
        }
        return out;
    }
    // Only reached when the conversion fails. The whole input is then mapped byte by byte, not
    // just the bad bytes.
    out.reserve(host.size());
    for (unsigned char c : host)
        out.push_back(c < 0x80 ? c : 0xFFFD);
    return out;
}

std::string HostToWinAnsi(std::string_view host) {
    std::string out;
    for (char32_t cp : HostToCodePoints(host)) {
        int code = WinAnsiCode(cp);
        // Characters with no WinAnsi code become '?', so the output always has one byte per code
        // point.
        out.push_back(static_cast<char>(code < 0 ? '?' : code));
    }
    return out;
}

} // namespace qbhost
