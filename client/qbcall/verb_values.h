// The values the friendly forms take, read one way for all of them: the command-line verbs and
// the compose job file turn the same words into the same fields.
#pragma once

#include <string>

namespace qbcall {

constexpr const char* kDefaultTextTag = "qbcall_text";
constexpr const char* kDefaultPictureTag = "Korv_Picture";

// A whole number in `base` that fits 32 bits, with an optional sign.
bool WholeNumber(const std::string& text, long* value, int base = 10);
// A finite decimal number in the C locale's form; qbcall never sets another one.
bool DecimalNumber(const std::string& text, double* value);

// A 16.16 field from a value people write: 10.5 points is "688128". False beyond +-30000.
bool FixedField(double value, std::string* field);
bool FixedField(const std::string& text, std::string* field);

// Pages as the commands count them: from 0, last -1 for the document's end.
struct PageRange {
    long first = 0;
    long last = -1;
};
// "FIRST-LAST", "FIRST-" (to the end) or "N", counted from 1.
bool ParsePageRange(const std::string& text, PageRange* range);
// The page a failure of a call over `range` is about, counted from 1.
long PageAskedFor(const PageRange& range);

// odd, even or all as a selection code on page numbers counted from 1 (1, 2, 0).
bool ParseSelection(const std::string& text, int* code);

// 0xBBGGRR (or a decimal number) up to 0xFFFFFF.
bool ParseColour(const std::string& text, long* colour);

// fill, stroke, fill-stroke or invisible as a text stamp's render code.
bool ParseRender(const std::string& text, int* code);

// A page number's place: top-left ... bottom-right (centre or center) as its position code.
bool ParseNumberPosition(const std::string& text, int* code);

// A picture layout by name or number, 1 to 11.
bool ParsePictureLayout(const std::string& text, long* layout);
// none, a corner whose colour turns transparent, or 0xBBGGRR: the key mode and key colour.
bool ParsePictureKey(const std::string& text, long* mode, long* colour);
// 0 to 100 percent, fractions allowed.
bool ParseOpacity(const std::string& text, double* percent);

// A number as people write it and the real-number fields take it: up to four decimals, no
// trailing zeros, no exponent.
std::string PlainNumber(double value);

// A UTF-8 text in the host code page; false when it has characters the code page lacks.
bool HostText(const std::string& utf8, std::string* host);

} // namespace qbcall
