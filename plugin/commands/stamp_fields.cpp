/*
 * Turns the fields of a request block into the stamping layer's settings. Each reader starts at an
 * index the caller gives and reads fixed offsets from it, clamping integers before narrowing them
 * and turning 16.16 fields into doubles. Mask reading first checks that the block still has room
 * for the count asked, then checks each position code before appending a mask.
 */
#include "commands/stamp_fields.h"

#include "commands/stamp_arguments.h"
#include "stamping/stamp_fonts.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace qbsupport {

namespace {

constexpr std::size_t kMaskFields = 5;

// Clamps in 64 bits before narrowing, so values out of range saturate instead of wrapping: 400000
// read as an angle becomes 360000.
int32_t clampedInt(int64_t v, int64_t low, int64_t high) {
    return static_cast<int32_t>(std::clamp(v, low, high));
}

// Render codes of the request to text rendering modes; only 4 is invisible.
int32_t renderMode(int64_t code) {
    // Codes 1 and 2 pass through unchanged, 4 becomes mode 3, and 0, 3 and any other code become
    // mode 0.
    switch (code) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 4:
        return 3;
    default:
        return 0;
    }
}

// Integer division drops the fraction before the conversion and truncates towards zero: 98304
// (1.5) reads as 1, and -98304 reads as -1.
double wholeFixed(const ArgumentFields& f, std::size_t index) {
    return static_cast<double>(f.number(index) / 65536);
}

} // namespace

// Field at + 1 is never read.
TextStampStyle ReadTextStampStyle(const ArgumentFields& f, std::size_t at) {
    TextStampStyle style;
    style.text = f.text(at);
    style.size = FixedField(f.text(at + 2));
    style.angle = clampedInt(f.number(at + 3), -360000, 360000);
    style.fillColour = static_cast<uint32_t>(f.number(at + 4));
    style.strokeColour = static_cast<uint32_t>(f.number(at + 5));
    style.transparency = clampedInt(f.number(at + 6), -1000, 1000);
    style.renderMode = renderMode(f.number(at + 7));
    return style;
}

PageNumberStyle ReadPageNumberStyle(const ArgumentFields& f, std::size_t at) {
    PageNumberStyle style;
    style.position = clampedInt(f.number(at), 0, 10);
    // Unlike wholeFixed, this keeps the fraction: "131072" gives 2.0 and "98304" gives 1.5.
    style.horizontalMargin = LeadingDecimal(f.text(at + 1)) / 65536.0;
    style.verticalMargin = LeadingDecimal(f.text(at + 2)) / 65536.0;
    style.size = FixedField(f.text(at + 3));
    style.prefix = f.text(at + 5);
    style.suffix = f.text(at + 6);
    return style;
}

// This is the font name field that ReadPageNumberStyle skips.
const char* PageNumberFontName(const ArgumentFields& f, std::size_t at) {
    return f.text(at + 4);
}

HeaderFooterSettings ReadHeaderFooterBand(const ArgumentFields& f, std::size_t at) {
    HeaderFooterSettings s;
    s.fontName = f.text(at);
    s.useSystemFont = !IsStandardFontName(s.fontName.c_str());
    s.fontSize = wholeFixed(f, at + 1);
    s.leftText = f.text(at + 2);
    s.leftMargin = wholeFixed(f, at + 3);
    s.centreText = f.text(at + 4);
    s.centreOffset = wholeFixed(f, at + 5);
    s.rightText = f.text(at + 6);
    s.rightMargin = wholeFixed(f, at + 7);
    s.verticalMargin = wholeFixed(f, at + 8);
    return s;
}

uint8_t HeaderFooterPresence(const HeaderFooterSettings& h, const HeaderFooterSettings& f) {
    uint8_t bits = 0;
    const std::pair<const std::string*, uint8_t> texts[] = {
        {&h.leftText, kHeaderLeftBit},     {&h.rightText, kHeaderRightBit},
        {&h.centreText, kHeaderCentreBit}, {&f.leftText, kFooterLeftBit},
        {&f.rightText, kFooterRightBit},   {&f.centreText, kFooterCentreBit},
    };
    // An empty text leaves its bit clear, so two empty bands give 0.
    for (const auto& [text, bit] : texts)
        if (!text->empty())
            bits |= bit;
    return bits;
}

ImageStamp ReadImageStamp(const ArgumentFields& f, std::size_t at) {
    ImageStamp stamp{};
    stamp.placement.keyMode = clampedInt(f.number(at), INT32_MIN, INT32_MAX);
    stamp.placement.key = clampedInt(f.number(at + 1), INT32_MIN, INT32_MAX);
    stamp.placement.layout = clampedInt(f.number(at + 2), INT32_MIN, INT32_MAX);
    // Turns a percent into a fraction: "50" gives 0.5, and text with no leading number gives 0.
    stamp.placement.opacity = std::strtod(f.text(at + 3), nullptr) * 0.01;
    stamp.path = f.text(at + 4);
    stamp.tag = f.text(at + 5);
    return stamp;
}

std::size_t MaskFieldRoom(const ArgumentFields& f, std::size_t at) {
    // std::min keeps the subtraction from wrapping when at is past the end: 17 fields read from 5
    // hold 2 masks, and read from 20 they hold none.
    return (f.count() - std::min(f.count(), at)) / kMaskFields;
}

bool ReadMasks(const ArgumentFields& f, std::size_t at, int64_t count,
               std::vector<MaskRecord>* masks) {
    // This check runs before any mask is read, so every field index below stays inside the block.
    if (count < 0 || count > static_cast<int64_t>(MaskFieldRoom(f, at)))
        return false;
    for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) {
        const std::size_t first = at + kMaskFields * k;
        const int64_t type = f.number(first);
        // Codes outside 1 to 9 are looked up as 0.
        if (MaskTag(type < 1 || type > 9 ? 0 : static_cast<int32_t>(type)) == nullptr)
            return false; // a mask without a tag could never be found or removed again
        MaskRecord mask{};
        mask.type = static_cast<int32_t>(type);
        mask.left = qbapi::fixedFromInt(clampedInt(f.number(first + 1), INT32_MIN, INT32_MAX));
        mask.top = qbapi::fixedFromInt(clampedInt(f.number(first + 2), INT32_MIN, INT32_MAX));
        mask.right = qbapi::fixedFromInt(clampedInt(f.number(first + 3), INT32_MIN, INT32_MAX));
        mask.bottom = qbapi::fixedFromInt(clampedInt(f.number(first + 4), INT32_MIN, INT32_MAX));
        // Masks appended before a later failure stay in the vector.
        masks->push_back(mask);
    }
    return true;
}

} // namespace qbsupport
