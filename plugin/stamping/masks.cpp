/*
 * Draws and removes white masks. Each MaskRecord becomes a white filled rectangle path, wrapped in
 * its own container tagged from the record's position code, appended after the page's last element
 * and committed at once. The nine position codes share six tags, and removal deletes every
 * top-level container carrying any of them. DrawMasks creates one DeviceRGB colour space and
 * graphic state for all the masks, runs inside a guarded call, and notifies the host after the
 * content is released.
 */
#include "stamping/masks.h"

#include "call/reply_block.h"
#include "stamping/markers.h"

namespace qbsupport {

using namespace qbapi;

namespace {

constexpr const char* kMaskTags[] = {"korvqnmasktag1_lt", "korvqnmasktag1_ct", "korvqnmasktag1_rt",
                                     "korvqnmasktag1_lb", "korvqnmasktag1_cb", "korvqnmasktag1_tb"};
constexpr std::size_t kMaskErrorTextSize = 255;

// White fill and stroke in DeviceRGB, line width 1, miter limit 10, flatness 1.
PDEGraphicState MaskGState(PDEColorSpace rgb) {
    PDEGraphicState gs{};
    gs.size = sizeof gs;
    gs.fill.space = gs.stroke.space = rgb;
    for (int i = 0; i < 3; ++i)
        gs.fill.value[i] = gs.stroke.value[i] = kFixedOne;
    gs.lineWidth = kFixedOne;
    gs.miterLimit = fixedFromInt(10);
    gs.flatness = kFixedOne;
    gs.renderIntent = kNullAtom;
    return gs;
}

// One mask: a filled rectangle from (left, bottom), right - left wide and top - bottom high.
void DrawMask(PageContent& content, const MaskRecord& mask, const PDEGraphicState& gs) {
    const PDFEditWriteTable& write = *Host().editWrite;
    PdeRef path(write.pathCreate());
    // kPDERect is followed by x, y, width and height, hence five values. For example, left 10,
    // bottom 20, right 110 and top 70 draw a rectangle 100 wide and 50 high from (10, 20).
    ASFixed data[] = {kPDERect, mask.left, mask.bottom, mask.right - mask.left,
                      mask.top - mask.bottom};
    write.pathSetData(path.get(), data, 5);
    write.pathSetPaintOp(path.get(), kPDEFill);
    write.elementSetGState(path.get(), &gs);
    PdeRef container =
        AddMarkedStamp(content.get(), MaskTag(mask.type), {path.get()}, StampPlace::AfterLast);
    content.Commit();
}

} // namespace

const char* MaskTag(int32_t code) {
    // Codes 1 .. 6 map to tags 0 .. 5, and codes 7 .. 9 reuse tags 3 .. 5. For example, code 8
    // reads index 7 and gets tag 4, the same tag as code 5.
    static const int kTagOfCode[] = {0, 1, 2, 3, 4, 5, 3, 4, 5};
    if (code < 1 || code > 9)
        return nullptr;
    return kMaskTags[kTagOfCode[code - 1]];
}

std::vector<ASAtom> MaskTags() {
    std::vector<ASAtom> atoms;
    for (const char* tag : kMaskTags)
        atoms.push_back(Host().core->atomFromString(tag));
    return atoms;
}

void RemoveMasks(PDPage page) {
    RemoveMarkers(page, MaskTags());
    Host().model->pageNotifyContentsDidChange(page);
}

bool DrawMasks(PDPage page, bool removeFirst, const std::vector<MaskRecord>& masks,
               ReplyBlock reply) {
    bool result = false;
    ErrorCode code = guarded([&] {
        PdeRef rgb(
            Host().editWrite->colorSpaceCreateFromName(Host().core->atomFromString("DeviceRGB")));
        PDEGraphicState gs = MaskGState(rgb.get());
        {
            PageContent content(page);
            if (removeFirst)
                RemoveMasks(page);
            for (const MaskRecord& mask : masks) {
                DrawMask(content, mask, gs);
                // result becomes true with the first drawn mask, so an empty list returns false
                // and leaves no text in reply.
                result = true;
            }
        }
        Host().model->pageNotifyContentsDidChange(page);
    });
    if (code != kErrNone) {
        WriteHostErrorText(code, reply.data, std::min(kMaskErrorTextSize, reply.size));
        return false;
    }
    return result;
}

} // namespace qbsupport
