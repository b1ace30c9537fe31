#include "imaging/text_layer_content.h"

#include "imaging/glyphless_font.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>

namespace qbsupport {
namespace {

// Decodes one UTF-8 character at text[i]; advances i. Answers 0xFFFFFFFF for a malformed one.
uint32_t nextCodePoint(std::string_view text, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i++);
    if (lead < 0x80)
        return lead;
    int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (more < 0 || lead > 0xF4)
        return 0xFFFFFFFF;
    uint32_t cp = lead & (0x3F >> more);
    for (int k = 0; k < more; ++k) {
        if (i >= text.size() || (byte(i) & 0xC0) != 0x80)
            return 0xFFFFFFFF;
        cp = (cp << 6) | (byte(i++) & 0x3F);
    }
    return cp;
}

// A number with two decimals, whatever the locale says a decimal point is.
void appendNumber(std::string& out, double value) {
    long long hundredths = std::llround(value * 100.0);
    if (hundredths < 0) {
        out += '-';
        hundredths = -hundredths;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%02lld", hundredths / 100, hundredths % 100);
    out += text;
}

void appendHex(std::string& out, const std::u16string& units) {
    static const char digits[] = "0123456789ABCDEF";
    out += '<';
    for (char16_t u : units)
        for (int shift = 12; shift >= 0; shift -= 4)
            out += digits[(u >> shift) & 0xF];
    out += '>';
}

// Horizontal scaling (Tz, percent) is kept within what readers accept without complaint.
double clampedScale(double percent) {
    return std::fmin(std::fmax(percent, 1.0), 10000.0);
}

// Scripts written without spaces between words: Japanese kana and kanji, CJK punctuation and
// full-width forms.
bool unspaced(char16_t unit) {
    return (unit >= 0x3000 && unit <= 0x9FFF) || (unit >= 0xF900 && unit <= 0xFAFF) ||
           (unit >= 0xFF00 && unit <= 0xFFEF);
}

// The word's width in pixels: to the start of the next word of its line when both are written
// without spaces, so that extraction joins them as the text does; its own box otherwise.
int32_t spanOf(const RecognisedWords& words, std::size_t i, const std::u16string& units) {
    const RecognisedWord& word = words[i];
    if (i + 1 < words.size() && words[i + 1].line == word.line && unspaced(units.back())) {
        std::u16string next = Utf16Of(words[i + 1].text);
        if (!next.empty() && unspaced(next.front()) && words[i + 1].left > word.right)
            return words[i + 1].left - word.left;
    }
    return word.right - word.left;
}

} // namespace

std::u16string Utf16Of(std::string_view utf8) {
    std::u16string units;
    for (std::size_t i = 0; i < utf8.size();) {
        uint32_t cp = nextCodePoint(utf8, i);
        bool control = cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
        bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
        if (cp <= 0xFFFF && !control && !surrogate)
            units += static_cast<char16_t>(cp);
    }
    return units;
}

// The height in pixels of each line's tallest word, by line number.
std::map<int32_t, int32_t> lineHeights(const RecognisedWords& words) {
    std::map<int32_t, int32_t> heights;
    for (const RecognisedWord& w : words)
        heights[w.line] = std::max(heights[w.line], w.bottom - w.top);
    return heights;
}

std::string TextLayerContent(const RecognisedWords& words, const LayerGeometry& geometry,
                             std::string_view fontName) {
    std::map<int32_t, int32_t> heights = lineHeights(words);
    std::string runs;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const RecognisedWord& word = words[i];
        std::u16string units = Utf16Of(word.text);
        if (units.empty())
            continue;
        double width = spanOf(words, i, units) * geometry.scaleX;
        double size = heights[word.line] * geometry.scaleY;
        if (width < 0.01 || word.bottom - word.top <= 0 || size < 0.5)
            continue;
        // Every code advances the same width: the scaling alone fits the run to the word.
        double advance = units.size() * size * kGlyphlessAdvance / 1000.0;
        double baseline = geometry.pageHeight - word.baseline * geometry.scaleY;
        runs += '/';
        runs += fontName;
        runs += ' ';
        appendNumber(runs, size);
        runs += " Tf ";
        appendNumber(runs, clampedScale(100.0 * width / advance));
        runs += " Tz 1 0 0 1 ";
        appendNumber(runs, word.left * geometry.scaleX);
        runs += ' ';
        appendNumber(runs, baseline);
        runs += " Tm ";
        appendHex(runs, units);
        runs += " Tj\n";
    }
    if (runs.empty())
        return {};
    return "q\nBT\n3 Tr\n" + runs + "ET\nQ\n";
}

} // namespace qbsupport
