// The fourteen standard Type 1 fonts: metrics from the URW base 35 AFM files, and the
// WinAnsiEncoding that the host writes the Latin ones with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qbhost {

struct StandardFontMetrics {
    const char* name;       // the standard name, also the PDF BaseFont
    const char* sourceName; // the metric-compatible URW font the numbers come from
    int16_t bbox[4];        // llx, lly, urx, ury
    int16_t ascent;
    int16_t descent;
    int16_t capHeight;
    int16_t stemV;
    double italicAngle;
    int32_t flags;
    bool symbolic;        // Symbol and ZapfDingbats: built-in encoding, no WinAnsi conversion
    uint16_t widths[256]; // per code of the font's encoding, thousandths of the font size
};

// nullptr when name (exact, case-sensitive) is not a standard font.
const StandardFontMetrics* FindStandardFont(std::string_view name);

// The WinAnsiEncoding code of a Unicode code point, or -1 when the encoding lacks it.
int WinAnsiCode(char32_t codePoint);
// The Unicode code point of a WinAnsiEncoding code, 0 for an undefined code.
char32_t WinAnsiToUnicode(int code);
// Host code page text as WinAnsi bytes; characters the encoding lacks become '?'.
std::string HostToWinAnsi(std::string_view host);
// Host code page text as Unicode code points. Bytes that are not valid host text come out one
// by one, ASCII as itself and anything else as U+FFFD.
std::u32string HostToCodePoints(std::string_view host);

} // namespace qbhost
