// Fonts of text stamps: the twelve standard names, and the lookup that turns a plain name
// into a page font (a standard Type 1 font or an installed system font).
#pragma once

#include "pdfhost/api/plugin_api.h"

#include <cstddef>

namespace qbsupport {

constexpr std::size_t kStandardFontCount = 12;
extern const char* const StandardFontNames[kStandardFontCount];

// Exact, case-sensitive membership.
bool IsStandardFontName(const char* name);

constexpr std::size_t kFontRecordText = 100; // 99 characters and the NUL

struct FontRecord {
    qbapi::PDEFont font = nullptr; // the caller releases it
    char name[kFontRecordText] = {};
    char type[kFontRecordText] = {};
    char charSet[kFontRecordText] = {};
    char encoding[kFontRecordText] = {};
    char psName[kFontRecordText] = {};
    qbapi::PDEFontBBox fontBBox = {};
};

// Fills record.font and record.fontBBox (and, for a system font, its names). A system font is
// found by its platform (family) name or its font name; a name no installed font carries may
// still resolve to the system's metric-compatible alias. False when nothing fits or the host
// cannot make the font; never raises.
bool FindStampFont(const char* name, bool useSystemFont, FontRecord& record);

// Width of host code page text in points at size.
double MeasureStampText(qbapi::PDEFont font, double size, const char* text);
// Height that hangs a header below its margin: (top + bottom) / 1000 of size, in the units
// the box is stored in (points for standard fonts, 16.16 for system fonts).
double MeasureStampText(const qbapi::PDEFontBBox& fontBBox, double size);

} // namespace qbsupport
