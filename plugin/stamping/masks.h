// White masks: filled rectangles in sequences tagged by their position code.
#pragma once

#include "call/reply_block.h"
#include "host/host_handles.h"

#include <cstdint>
#include <vector>

namespace qbsupport {

struct MaskRecord {
    int32_t type; // position code 1 .. 9
    qbapi::ASFixed left, top, right, bottom;
};

// The tag of a position code; nullptr for a code outside 1 .. 9.
const char* MaskTag(int32_t code);
// The six mask tags as atoms.
std::vector<qbapi::ASAtom> MaskTags();

// Removes the page's masks (all six tags) and tells the host the page changed. Raises.
void RemoveMasks(qbapi::PDPage page);

// Draws the masks on the page in list order, each in its own tagged sequence after the last
// element, committing after each; removes the earlier masks first when removeFirst. On a host
// error writes its text (at most 255 bytes) into reply and stops. False for an empty list.
bool DrawMasks(qbapi::PDPage page, bool removeFirst, const std::vector<MaskRecord>& masks,
               ReplyBlock reply);

} // namespace qbsupport
