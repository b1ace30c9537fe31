// New paths, written self-contained: q, their whole graphics state, the path, its paint, Q.
#include "edit/content_write.h"
#include "edit/gstate_write.h"

namespace qbhost::edit {

using namespace qbapi;

namespace {

// Operand count and operator of each path opcode.
struct PathOpForm {
    int operands;
    const char* op;
};
// Indexed by opcode value, so this order must match the opcode numbering that ValidPathData bounds
// with kPDEClosePath.
constexpr PathOpForm kPathOps[] = {
    {2, "m"}, {2, "l"}, {6, "c"}, {4, "v"}, {4, "y"}, {4, "re"}, {0, "h"},
};

// EoFill alone counts as fill; fill and stroke together give B, or B* with EoFill, and neither
// gives n, which ends the path unpainted.
const char* paintOperator(ASUns32 op) {
    bool fill = op & (kPDEFill | kPDEEoFill);
    bool eo = op & kPDEEoFill;
    bool stroke = op & kPDEStroke;
    if (fill && stroke)
        return eo ? "B*" : "B";
    if (fill)
        return eo ? "f*" : "f";
    return stroke ? "S" : "n";
}

} // namespace

bool ValidPathData(const ASFixed* data, size_t count) {
    size_t i = 0;
    while (i < count) {
        ASFixed code = data[i];
        if (code < 0 || code > kPDEClosePath)
            return false;
        i += 1 + static_cast<size_t>(kPathOps[code].operands);
    }
    return i == count;
}

// Operands are read by the table's counts, which stays in range because pathSetData only accepts
// data that ValidPathData passes.
void NewPath::write(std::string& out, ResourceNamer& names) const {
    out += "q\n";
    WriteGState(out, gstate, names);
    for (size_t i = 0; i < data.size();) {
        const PathOpForm& form = kPathOps[data[i]];
        for (int k = 1; k <= form.operands; ++k) {
            AppendFixed(out, data[i + static_cast<size_t>(k)]);
            out += ' ';
        }
        out += form.op;
        out += '\n';
        i += 1 + static_cast<size_t>(form.operands);
    }
    out += paintOperator(paintOp);
    out += "\nQ\n";
}

} // namespace qbhost::edit
