/*
 * Builds the content-stream form and the bounding boxes of text elements that plug-ins create.
 * NewText::write wraps all runs in a single q ... Q. For each run it writes the optional graphics
 * state, selects the run's font at size 1 by its page resource name, writes the non-default
 * text-state operators and the Tm matrix, and shows the encoded bytes as a hex string. runBBox
 * takes the font's widths, ascent and descent together with the run's text state, boxes the run in
 * text space and maps the four corners through the run's matrix. The FontHold in each run keeps
 * the run's font referenced for as long as the run exists.
 */
#include "edit/text_element.h"

#include "edit/content_write.h"
#include "edit/gstate_write.h"
#include "fonts/pde_font.h"

#include <algorithm>
#include <cmath>

namespace qbhost::edit {

using namespace qbapi;

namespace {

// As raises when the handle is of the wrong class; otherwise the result shares ownership of the
// object, and a null handle gives an empty pointer.
template <class T> std::shared_ptr<T> held(PDEObject obj) {
    if (obj == nullptr)
        return nullptr;
    As<T>(obj);
    return std::static_pointer_cast<T>(obj->shared_from_this());
}

// ASFixed is 16.16 fixed point, so 98304 is 1.5.
double toDouble(ASFixed v) {
    return v / 65536.0;
}

// Rounds to the nearest fixed value and clamps it to the 32-bit range, so 40000.0 saturates
// instead of overflowing.
ASFixed toFixed(double v) {
    double scaled = std::round(v * 65536.0);
    return static_cast<ASFixed>(std::clamp(scaled, -2147483648.0, 2147483647.0));
}

// Each byte becomes two uppercase hex digits, so the bytes 0x41 0x0A give <410A>.
void appendHex(std::string& out, const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    out += '<';
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    out += '>';
}

void appendOp(std::string& out, ASFixed value, const char* op) {
    AppendFixed(out, value);
    out += ' ';
    out += op;
    out += '\n';
}

// An operator is written when its flag marks it as set or its value differs from the default, so
// unset zero fields add nothing.
void writeTextState(std::string& out, const PDETextState& t) {
    if ((t.wasSetFlags & kPDERenderModeSet) || t.renderMode != 0)
        out += std::to_string(t.renderMode) + " Tr\n";
    if ((t.wasSetFlags & kPDECharSpacingSet) || t.charSpacing != 0)
        appendOp(out, t.charSpacing, "Tc");
    if ((t.wasSetFlags & kPDEWordSpacingSet) || t.wordSpacing != 0)
        appendOp(out, t.wordSpacing, "Tw");
    // An hScale of 0 is treated as 100 percent, so a zeroed record writes no Tz.
    ASFixed scale = t.hScale == 0 ? fixedFromInt(100) : t.hScale;
    if ((t.wasSetFlags & kPDEHScaleSet) || scale != fixedFromInt(100))
        appendOp(out, scale, "Tz");
    if ((t.wasSetFlags & kPDETextRiseSet) || t.textRise != 0)
        appendOp(out, t.textRise, "Ts");
}

} // namespace

FontHold::FontHold(PDEFont font) : font_(font) {
    AcquireFont(font);
}

FontHold::~FontHold() {
    ReleaseFont(font_);
}

GState GStateFromRecord(const PDEGraphicState& state) {
    if (state.size < sizeof(PDEGraphicState) || state.dash.count < 0 ||
        state.dash.count > kPDEMaxDashes)
        Raise(err::kBadParameter);
    GState gstate;
    gstate.fields = state;
    gstate.fillSpace = held<ColorSpace>(state.fill.space);
    gstate.strokeSpace = held<ColorSpace>(state.stroke.space);
    gstate.extGState = held<ExtGState>(state.extGState);
    return gstate;
}

TextRun& NewText::run(ASInt32 index) {
    if (index < 0 || static_cast<size_t>(index) >= runs.size())
        Raise(err::kCosBadIndex);
    return runs[static_cast<size_t>(index)];
}

void NewText::write(std::string& out, ResourceNamer& names) const {
    // The outer q ... Q keeps the runs' graphics states from reaching content written after the
    // element.
    out += "q\n";
    for (const TextRun& r : runs) {
        if (r.hasGState)
            WriteGState(out, r.gstate, names);
        // The dictionary is rebuilt direct on every write. PageResources compares direct objects
        // by their unparsed text, so the same font reuses its name across runs and across commits.
        std::string font = names.nameFor("/Font", MakeDirectFontDictionary(r.font->get()));
        out += "BT\n";
        AppendName(out, font);
        // The size is always 1, so any scaling has to come from the text matrix.
        out += " 1 Tf\n";
        writeTextState(out, r.tstate);
        // Tm takes a b c d e f, with h and v as the translation.
        for (ASFixed v : {r.matrix.a, r.matrix.b, r.matrix.c, r.matrix.d, r.matrix.h, r.matrix.v}) {
            AppendFixed(out, v);
            out += ' ';
        }
        out += "Tm\n";
        appendHex(out, r.encoded);
        out += " Tj\nET\n";
    }
    out += "Q\n";
}

ASFixedRect NewText::runBBox(ASInt32 index) {
    const TextRun& r = run(index);
    PDEFontRec& font = FontRef(r.font->get());
    const PDETextState& t = r.tstate;
    // Width in text space: the font widths in thousandths plus character spacing for each glyph,
    // all scaled by Tz. Example: widths summing to 2500 over 5 glyphs with Tc 0.1 and Tz 50 give
    // (2.5 + 0.5) * 0.5 = 1.5.
    double scale = (t.hScale == 0 ? 100.0 : toDouble(t.hScale)) / 100.0;
    double glyphs = static_cast<double>(EncodedGlyphCount(r.font->get(), r.encoded));
    double width =
        (EncodedWidth(r.font->get(), r.encoded) / 1000.0 + toDouble(t.charSpacing) * glyphs) *
        scale;
    double rise = toDouble(t.textRise);
    // The vertical extent runs from descent to ascent, both in thousandths, shifted by the text
    // rise.
    double low = font.attrs.descent / 1000.0 + rise;
    double high = font.attrs.ascent / 1000.0 + rise;
    const ASFixedMatrix& m = r.matrix;
    double xs[4], ys[4];
    const double corners[4][2] = {{0, low}, {width, low}, {0, high}, {width, high}};
    for (int i = 0; i < 4; ++i) {
        double x = corners[i][0], y = corners[i][1];
        xs[i] = toDouble(m.a) * x + toDouble(m.c) * y + toDouble(m.h);
        ys[i] = toDouble(m.b) * x + toDouble(m.d) * y + toDouble(m.v);
    }
    // Taking the extremes of the four mapped corners keeps the box correct under rotation and
    // flips; the fields are min x, max y, max x, min y.
    return ASFixedRect{
        toFixed(*std::min_element(xs, xs + 4)), toFixed(*std::max_element(ys, ys + 4)),
        toFixed(*std::max_element(xs, xs + 4)), toFixed(*std::min_element(ys, ys + 4))};
}

} // namespace qbhost::edit
