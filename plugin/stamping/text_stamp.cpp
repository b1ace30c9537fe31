/*
 * Builds a text stamp for the page: BuildTextStamp computes the placement matrix, creates a text
 * element holding one run, turns that run with the page, and wraps the element in a content list
 * inside a container tagged by band and alignment. All host calls run inside guarded, so a host
 * error comes back as a code; BuildTextStamp then writes the host's error text into the reply
 * block. The three objects go back through TextStampParts, which the caller releases with Release
 * once the container has been inserted.
 */
#include "stamping/text_stamp.h"

#include "host/host_services.h"

#include <algorithm>
#include <cstring>

namespace qbsupport {

using namespace qbapi;

const char* TextStampTag(StampBand band, StampPosition alignment) {
    static const char* const kTags[2][3] = {
        {"Korv_Hd_Center", "Korv_Hd_Right", "Korv_Hd_Left"},
        {"Korv_Ft_Center", "Korv_Ft_Right", "Korv_Ft_Left"},
    };
    // Any band other than footer falls to row 0, and any alignment other than right or left falls
    // to column 0, so the index never leaves the table; footer with left alignment, for example,
    // reads kTags[1][2].
    int b = band == kBandFooter ? 1 : 0;
    int a = alignment == kPositionRight ? 1 : alignment == kPositionLeft ? 2 : 0;
    return kTags[b][a];
}

PDEGraphicState TextStampGState(PDEColorSpace rgb) {
    PDEGraphicState state{};
    state.size = sizeof(state);
    state.fill.space = rgb;
    state.stroke.space = rgb;
    state.lineWidth = kFixedOne;
    state.miterLimit = fixedFromInt(10);
    state.flatness = kFixedOne;
    state.renderIntent = kNullAtom;
    return state;
}

void AddTurnedRun(PDEText element, const char* text, PDEFont font, const PDEGraphicState& gstate,
                  const PDETextState* tstate, const ASFixedMatrix& matrix, int rotation,
                  ASFixed sizeFixed) {
    const PDFEditWriteTable& write = *Host().editWrite;
    const PDFEditReadTable& read = *Host().editRead;
    write.textAdd(element, kPDETextRun, 0, text, static_cast<ASInt32>(std::strlen(text)), font,
                  &gstate, sizeof(gstate), tstate, tstate ? sizeof(*tstate) : 0, &matrix, nullptr);
    // Only a turned page needs more work; every run now in the element is turned, not only the one
    // just added, and RotateTextMatrix keeps each run's translation.
    if (rotation == 0)
        return;
    ASInt32 runs = read.textGetNumRuns(element);
    for (ASInt32 i = 0; i < runs; ++i) {
        ASFixedMatrix m{};
        read.textRunGetMatrix(element, i, &m);
        RotateTextMatrix(m, rotation, sizeFixed);
        write.textRunSetMatrix(element, i, &m);
    }
}

void TextStampParts::Release() {
    // Releases text, then container, then content, and nulls each pointer, so a second Release, or
    // one after a partly failed build, skips whatever is already gone.
    for (PDEObject* obj : {&text, &container, &content}) {
        if (*obj != nullptr)
            guarded([&] { Host().editWrite->release(*obj); });
        *obj = nullptr;
    }
}

bool BuildTextStamp(const StampGeometry& geometry, const char* text, PDEFont font,
                    const PDEGraphicState& gstate, TextStampParts& parts, ReplyBlock reply) {
    const char* tag = TextStampTag(geometry.band, geometry.alignment);
    ASFixedMatrix matrix = ComputeStampMatrix(geometry);
    const PDFEditWriteTable& write = *Host().editWrite;
    ErrorCode code = guarded([&] {
        parts.text = write.textCreate();
        AddTurnedRun(parts.text, text, font, gstate, nullptr, matrix, geometry.rotation,
                     StampFixed(geometry.size));
        parts.container = write.containerCreate(Host().core->atomFromString(tag), nullptr, false);
        parts.content = write.contentCreate();
        write.contentAddElem(parts.content, kPDEBeforeFirst, parts.text);
        write.containerSetContent(parts.container, parts.content);
    });
    // The error text is capped at the smaller of the reply block's size and kHostErrorTextSize;
    // parts still hold whatever was created, for the caller to release.
    if (code != kErrNone) {
        WriteHostErrorText(code, reply.data, std::min(reply.size, kHostErrorTextSize));
        return false;
    }
    return true;
}

} // namespace qbsupport
