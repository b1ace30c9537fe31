/*
 * Turns a GState into content-stream operators, each on its own line: fill and stroke colours
 * first, then line width, miter limit, flatness, cap, join, dash and any /ExtGState. Device-family
 * colours use g, rg or k directly. Any other space gets a resource name under /ColorSpace from the
 * ResourceNamer and is selected with cs or CS before sc or SC. Numbers pass through AppendFixed,
 * so each has at most four decimals.
 */
#include "edit/gstate_write.h"

#include "edit/content_write.h"

namespace qbhost::edit {

using namespace qbapi;

namespace {

// A null space is treated as DeviceGray with one component, and value must hold comps entries: an
// RGB value of 65536, 0, 32768 is written as 1 0 0.5 rg.
void writeColor(std::string& out, const ColorSpace* space, const ASFixed* value, bool stroke,
                ResourceNamer& names) {
    std::string family = space ? space->family : "DeviceGray";
    int comps = space ? space->comps : 1;
    std::string components;
    for (int i = 0; i < comps; ++i) {
        AppendFixed(components, value[i]);
        components += ' ';
    }
    if (family == "DeviceGray") {
        out += components + (stroke ? "G\n" : "g\n");
    } else if (family == "DeviceRGB") {
        out += components + (stroke ? "RG\n" : "rg\n");
    } else if (family == "DeviceCMYK") {
        out += components + (stroke ? "K\n" : "k\n");
    } else {
        // A space from the page's resources: select it, then give the components.
        AppendName(out, names.nameFor("/ColorSpace", space->indexed));
        out += stroke ? " CS\n" : " cs\n";
        out += components + (stroke ? "SC\n" : "sc\n");
    }
}

void writeNumberOp(std::string& out, ASFixed value, const char* op) {
    AppendFixed(out, value);
    out += ' ';
    out += op;
    out += '\n';
}

} // namespace

void WriteGState(std::string& out, const GState& state, ResourceNamer& names) {
    const PDEGraphicState& f = state.fields;
    ASUns32 set = f.wasSetFlags;
    writeColor(out, state.fillSpace.get(), f.fill.value, false, names);
    writeColor(out, state.strokeSpace.get(), f.stroke.value, true, names);
    // The PDF defaults are width 1, miter limit 10, flatness 0, and cap and join 0; a differing
    // value is written even when its flag is clear.
    if ((set & kPDELineWidthSet) || f.lineWidth != kFixedOne)
        writeNumberOp(out, f.lineWidth, "w");
    if ((set & kPDEMiterLimitSet) || f.miterLimit != fixedFromInt(10))
        writeNumberOp(out, f.miterLimit, "M");
    if ((set & kPDEFlatnessSet) || f.flatness != 0)
        writeNumberOp(out, f.flatness, "i");
    if ((set & kPDELineCapSet) || f.lineCap != 0)
        out += std::to_string(f.lineCap) + " J\n";
    if ((set & kPDELineJoinSet) || f.lineJoin != 0)
        out += std::to_string(f.lineJoin) + " j\n";
    if (f.dash.count > 0) {
        out += '[';
        for (int i = 0; i < f.dash.count && i < kPDEMaxDashes; ++i) {
            if (i)
                out += ' ';
            AppendFixed(out, f.dash.dashes[i]);
        }
        out += "] ";
        writeNumberOp(out, f.dash.phase, "d");
    }
    if (state.extGState) {
        AppendName(out, names.nameFor("/ExtGState", state.extGState->dict));
        out += " gs\n";
    }
}

} // namespace qbhost::edit
