// Page edits of the assembly commands through the host: new blank pages with their marker, and
// rotation codes applied to the first pages of a document. Each raises the host's error.
#pragma once

#include "host/host_handles.h"

#include <cstdint>
#include <vector>

namespace qbsupport {

// A new page after page `after` (-1: at the front) with the media box, carrying the
// blank-page marker (an empty top-level sequence) in its committed content.
AcquiredPage AddBlankPage(qbapi::PDDoc doc, qbapi::ASInt32 after, const qbapi::ASFixedRect& box);

// Page k gets the rotation of codes[k].
void ApplyRotationCodes(qbapi::PDDoc doc, const std::vector<int64_t>& codes);

} // namespace qbsupport
