// Rotation and page boxes, with inheritance from the page tree honoured.
#include "model/page_attrs.h"

#include "core/translate.h"
#include "support/fixed_math.h"

#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>

namespace qbhost {
namespace {

using namespace qbapi;

// Normalizes the corners so left <= right and top >= bottom; a missing or malformed box reads as
// 612 by 792 points. Example: [612 792 0 0] gives left 0, top 792, right 612, bottom 0.
ASFixedRect toFixed(QPDFObjectHandle box) {
    if (!box.isRectangle())
        return ASFixedRect{0, fixedFromInt(792), fixedFromInt(612), 0};
    QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
    return ASFixedRect{FloatToFixed(std::min(r.llx, r.urx)), FloatToFixed(std::max(r.lly, r.ury)),
                       FloatToFixed(std::max(r.llx, r.urx)), FloatToFixed(std::min(r.lly, r.ury))};
}

// Writes the lower-left corner and then the upper-right one whatever order the fields hold, so a
// rect with top below bottom is stored the same as its swapped form.
QPDFObjectHandle toArray(const ASFixedRect& box) {
    return QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
        FixedToFloat(std::min(box.left, box.right)), FixedToFloat(std::min(box.top, box.bottom)),
        FixedToFloat(std::max(box.left, box.right)), FixedToFloat(std::max(box.top, box.bottom))));
}

void setBox(PDPage page, const char* key, const ASFixedRect& box) {
    DocState& state = PageState(page);
    Translate([&] {
        // Set on the page itself, which overrides any value inherited from the tree.
        page->page.replaceKey(key, toArray(box));
        state.modified = true;
    });
}

} // namespace

ASInt32 GetRotate(PDPage page) {
    // Called only so that a null page or a closed document raises.
    PageState(page);
    return Translate([&] {
        // Taken from an ancestor node when the page has no /Rotate of its own.
        QPDFObjectHandle rotate = QPDFPageObjectHelper(page->page).getAttribute("/Rotate", false);
        long long degrees = 0;
        if (rotate.isInteger())
            degrees = rotate.getIntValue();
        else if (rotate.isNumber())
            degrees = std::llround(rotate.getNumericValue());
        // Folds into 0..359: -90 gives 270, and 450 gives 90.
        degrees = ((degrees % 360) + 360) % 360;
        // Rounds down to a multiple of 90: a stored 100 reads as 90, and 45.6 rounds to 46 and
        // reads as 0.
        return static_cast<ASInt32>(degrees - degrees % 90);
    });
}

void SetRotate(PDPage page, ASInt32 degrees) {
    DocState& state = PageState(page);
    // Checked before anything is written: -450 passes and is stored as 270.
    if (degrees % 90 != 0)
        Raise(err::kBadRotation);
    Translate([&] {
        page->page.replaceKey("/Rotate",
                              QPDFObjectHandle::newInteger(((degrees % 360) + 360) % 360));
        state.modified = true;
    });
}

void GetMediaBox(PDPage page, ASFixedRect* box) {
    PageState(page);
    if (box == nullptr)
        Raise(err::kBadParameter);
    *box = Translate([&] { return toFixed(QPDFPageObjectHelper(page->page).getMediaBox()); });
}

void GetCropBox(PDPage page, ASFixedRect* box) {
    PageState(page);
    if (box == nullptr)
        Raise(err::kBadParameter);
    *box = Translate([&] { return toFixed(QPDFPageObjectHelper(page->page).getCropBox()); });
}

void SetMediaBox(PDPage page, ASFixedRect box) {
    setBox(page, "/MediaBox", box);
}
void SetCropBox(PDPage page, ASFixedRect box) {
    setBox(page, "/CropBox", box);
}

void NotifyContentsDidChange(PDPage page) {
    // Marks the document modified only; that alone keeps it out of the cache on close.
    PageState(page).modified = true;
}

} // namespace qbhost
