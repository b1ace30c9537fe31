// The picture stamp on one page: the placed picture in a tagged sequence on top of or behind
// the page's content.
#pragma once

#include "call/reply_block.h"
#include "stamping/image_layout.h"

namespace qbsupport {

struct ImageStamp {
    ImagePlacement placement; // opacity as a fraction
    const char* path;         // the BMP file
    const char* tag;          // the sequence's tag
    bool stampBlankPages;     // also pages carrying the blank-page marker
    bool behind;              // under the existing content
};

// Stamps the page and commits its content; a blank page is left alone (true) unless asked
// for. On failure writes why into reply (the host's text, or the picture's problem) and
// returns false.
bool StampImageOnPage(qbapi::PDPage page, const ImageStamp& stamp, ReplyBlock reply,
                      PictureRun* run);

} // namespace qbsupport
