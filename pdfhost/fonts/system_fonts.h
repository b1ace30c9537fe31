// The installed system fonts, from fontconfig, with metrics from FreeType.
#pragma once

#include "pdfhost/api/pd_sys_font.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct qbapi::PDSysFontRec {
    std::string file;
    int faceIndex = 0;
    std::string psName;    // PostScript name, the font's name
    std::string familyEn;  // UTF-8, the family as the font names it in English (or first)
    std::string familyJa;  // UTF-8, the Japanese family name; empty when the font has none
    std::string format;    // "TrueType", "Type1"
    bool japanese = false; // covers Japanese: written as a Type0 font
    bool latin = true;     // has Latin letters: written with WinAnsiEncoding

    // Metrics, read from the face on first use (guarded by metricsOnce).
    struct Metrics {
        bool ok = false;
        int32_t bbox[4] = {0, 0, 0, 0}; // llx lly urx ury in 1000-unit glyph space
        int32_t ascent = 0;
        int32_t descent = 0;
        int32_t capHeight = 0;
        int32_t italicAngle = 0;
        int32_t flags = 0;
        bool cantEmbed = false;
        std::array<int16_t, 256> winAnsiWidths{};
        int16_t missingWidth = 0;
    };
    std::once_flag metricsOnce;
    Metrics metrics;
};

namespace qbhost {

// Every usable installed font, listed once per PostScript name, in a stable order (by
// family, then name). Built on first use.
const std::vector<qbapi::PDSysFont>& SystemFonts();
// The metrics of font, read from its face the first time (the face is not kept open).
const qbapi::PDSysFontRec::Metrics& SystemFontMetrics(qbapi::PDSysFont font);

// The family name under which the system lists font: Japanese on a Japanese host when the
// font has one. In the host code page; falls back to the English name when unconvertible.
std::string PlatformName(qbapi::PDSysFont font);
// The encoding host text takes for font: "WinAnsiEncoding", a Japanese CMap matching the host
// code page, or empty for a symbol font.
std::string SystemFontEncoding(qbapi::PDSysFont font);

// The installed font that fontconfig substitutes for familyName as a metric-compatible alias,
// or nullptr when the system would only fall back to a generic default. The Japanese Windows
// faces ("MSGothic", "MS Mincho", ...) resolve to the installed Japanese Gothic or Mincho font.
qbapi::PDSysFont FindAliasFont(const std::string& familyName);

} // namespace qbhost
