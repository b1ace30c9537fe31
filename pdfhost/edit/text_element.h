// New text elements: runs of host text, each with a font, graphics and text state and a text
// matrix, written as one BT ... ET per run inside the element's own q ... Q.
#pragma once

#include "edit/pde_objects.h"
#include "pdfhost/api/pde_text.h"

#include <memory>
#include <string>
#include <vector>

namespace qbhost::edit {

// Holds one reference of a PDE font.
class FontHold {
public:
    explicit FontHold(qbapi::PDEFont font);
    ~FontHold();
    FontHold(const FontHold&) = delete;
    FontHold& operator=(const FontHold&) = delete;
    qbapi::PDEFont get() const { return font_; }

private:
    qbapi::PDEFont font_;
};

struct TextRun {
    std::string host;    // the text as given, host code page
    std::string encoded; // the codes shown, in the font's encoding
    std::shared_ptr<FontHold> font;
    bool hasGState = false;
    GState gstate;
    qbapi::PDETextState tstate{};
    qbapi::ASFixedMatrix matrix{};
};

class NewText : public Element {
public:
    NewText() : Element(qbapi::PDEType::Text) {}
    std::vector<TextRun> runs;

    void write(std::string& out, ResourceNamer& names) const override;
    // Raises kCosBadIndex outside 0 .. count - 1.
    TextRun& run(qbapi::ASInt32 index);
    qbapi::ASFixedRect runBBox(qbapi::ASInt32 index);
};

// The graphics state of a new element from the caller's record (spaces and extended state
// held); raises kBadParameter for a malformed record.
GState GStateFromRecord(const qbapi::PDEGraphicState& state);

} // namespace qbhost::edit
