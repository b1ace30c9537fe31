/*
 * Implements the PDE text procedures that the element tables hand to plug-ins. textCreate returns
 * a handle holding one reference to an empty NewText. textAdd checks the caller's records, encodes
 * the host text for the font, takes a font reference and inserts the new run. The getters and the
 * setter reach a run through NewText::run, which raises on a bad index. Each procedure is
 * installed through Guarded.
 */
#include "edit/text_procs.h"

#include "core/translate.h"
#include "edit/text_element.h"
#include "fonts/pde_font.h"

#include <cstring>

namespace qbhost::edit {
namespace {

using namespace qbapi;

PDEText textCreate() {
    return GiveHandle(std::make_shared<NewText>());
}

void textAdd(PDEText text, ASUns32 flags, ASInt32 index, const char* bytes, ASInt32 length,
             PDEFont font, const PDEGraphicState* gstate, ASUns32 gstateSize,
             const PDETextState* tstate, ASUns32 tstateSize, const ASFixedMatrix* matrix,
             const ASFixedMatrix* strokeMatrix) {
    // Only run adds are accepted; a stroke matrix is rejected, and so is a graphics state record
    // shorter than the current structure.
    NewText& target = As<NewText>(text);
    if (!(flags & kPDETextRun) || length < 0 || (length > 0 && bytes == nullptr) ||
        matrix == nullptr || strokeMatrix != nullptr ||
        (gstate != nullptr && gstateSize < sizeof(PDEGraphicState)))
        Raise(err::kBadParameter);
    // Raises on a null font before any run is built.
    FontRef(font);
    TextRun run;
    // Exactly length bytes are copied, embedded zeros included; a null pointer is accepted only
    // with length 0.
    run.host.assign(bytes ? bytes : "", static_cast<size_t>(length));
    run.encoded = EncodeText(font, run.host);
    run.font = std::make_shared<FontHold>(font);
    if (gstate != nullptr) {
        run.gstate = GStateFromRecord(*gstate);
        run.hasGState = true;
    }
    // A shorter text-state record copies only its leading fields and leaves the rest zero; size is
    // then set to the full structure.
    if (tstate != nullptr)
        std::memcpy(&run.tstate, tstate, std::min<size_t>(tstateSize, sizeof(PDETextState)));
    run.tstate.size = sizeof(PDETextState);
    run.matrix = *matrix;
    // A negative index inserts first and a large one appends: with 2 runs, index 7 becomes 2.
    size_t at = index < 0 ? 0 : std::min(static_cast<size_t>(index), target.runs.size());
    target.runs.insert(target.runs.begin() + static_cast<std::ptrdiff_t>(at), std::move(run));
}

ASInt32 textGetNumRuns(PDEText text) {
    return static_cast<ASInt32>(As<NewText>(text).runs.size());
}

void textRunGetMatrix(PDEText text, ASInt32 index, ASFixedMatrix* matrix) {
    if (matrix == nullptr)
        Raise(err::kBadParameter);
    *matrix = As<NewText>(text).run(index).matrix;
}

void textRunSetMatrix(PDEText text, ASInt32 index, const ASFixedMatrix* matrix) {
    if (matrix == nullptr)
        Raise(err::kBadParameter);
    As<NewText>(text).run(index).matrix = *matrix;
}

void textRunGetBBox(PDEText text, ASInt32 index, ASFixedRect* box) {
    if (box == nullptr)
        Raise(err::kBadParameter);
    *box = As<NewText>(text).runBBox(index);
}

// Copies at most size bytes with no terminating zero and always returns the full length, so a null
// buffer can be used to ask for the size first.
ASInt32 textRunGetText(PDEText text, ASInt32 index, char* buffer, ASInt32 size) {
    const std::string& host = As<NewText>(text).run(index).host;
    if (buffer != nullptr && size > 0)
        std::memcpy(buffer, host.data(), std::min(host.size(), static_cast<size_t>(size)));
    return static_cast<ASInt32>(host.size());
}

// Returns the font without adding a reference; the run's FontHold keeps it alive while the run
// exists.
PDEFont textRunGetFont(PDEText text, ASInt32 index) {
    return As<NewText>(text).run(index).font->get();
}

} // namespace

using qbapi::PDFEditReadTable;
using qbapi::PDFEditWriteTable;

void SetTextReadEntries(PDFEditReadTable& table) {
    table.textGetNumRuns = Guarded<textGetNumRuns>::call;
    table.textRunGetMatrix = Guarded<textRunGetMatrix>::call;
    table.textRunGetBBox = Guarded<textRunGetBBox>::call;
    table.textRunGetText = Guarded<textRunGetText>::call;
    table.textRunGetFont = Guarded<textRunGetFont>::call;
}

void SetTextWriteEntries(PDFEditWriteTable& table) {
    table.textCreate = Guarded<textCreate>::call;
    table.textAdd = Guarded<textAdd>::call;
    table.textRunSetMatrix = Guarded<textRunSetMatrix>::call;
}

} // namespace qbhost::edit
