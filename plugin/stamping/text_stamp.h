// A text stamp: one line of text in a marked container, placed by ComputeStampMatrix.
#pragma once

#include "call/reply_block.h"
#include "pdfhost/api/plugin_api.h"
#include "stamping/stamp_matrix.h"

namespace qbsupport {

// The marker tag of a text stamp by band and alignment.
const char* TextStampTag(StampBand band, StampPosition alignment);

// Black DeviceRGB fill and stroke, line width 1, miter limit 10, flatness 1, the rest zero.
// The caller releases rgb (the state does not hold it; elements made with it do).
qbapi::PDEGraphicState TextStampGState(qbapi::PDEColorSpace rgb);

// Adds one run of text (host code page, up to its NUL) in font to the element, then, for a
// turned page, turns every run's matrix with it (RotateTextMatrix; the translation stays).
// tstate may be null. Raises the host's error.
void AddTurnedRun(qbapi::PDEText element, const char* text, qbapi::PDEFont font,
                  const qbapi::PDEGraphicState& gstate, const qbapi::PDETextState* tstate,
                  const qbapi::ASFixedMatrix& matrix, int rotation, qbapi::ASFixed sizeFixed);

// What BuildTextStamp hands back; the caller releases each (after inserting the container).
struct TextStampParts {
    qbapi::PDEText text = nullptr;
    qbapi::PDEContainer container = nullptr;
    qbapi::PDEContent content = nullptr;
    void Release();
};

// Builds the text element (one run of text in font, turned with the page), the tagged
// container and its content list. On a host error: false, the host's error text in reply, and
// whatever was made is in parts for release.
bool BuildTextStamp(const StampGeometry& geometry, const char* text, qbapi::PDEFont font,
                    const qbapi::PDEGraphicState& gstate, TextStampParts& parts, ReplyBlock reply);

} // namespace qbsupport
