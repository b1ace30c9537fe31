// The stamp settings as requests carry them. The single stamp commands and the composite job
// hold the same settings at different places in their blocks, so each reader takes the index
// of its first field.
#pragma once

#include "channel/arguments.h"
#include "stamping/header_footer.h"
#include "stamping/image_stamp.h"
#include "stamping/masks.h"
#include "stamping/page_numbers.h"
#include "stamping/rotated_text.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qbsupport {

// Text, (ignored), size (16.16), angle, fill, stroke, transparency, render code. The text
// points into the block.
TextStampStyle ReadTextStampStyle(const ArgumentFields& f, std::size_t at);

// Position, margins (16.16 with a fraction, millimetres), size (16.16), font name, prefix,
// suffix. The font is the caller's to find (PageNumberFontName).
PageNumberStyle ReadPageNumberStyle(const ArgumentFields& f, std::size_t at);
const char* PageNumberFontName(const ArgumentFields& f, std::size_t at);

// Font, size, left text and margin, centre text and offset, right text and margin, vertical
// margin; only the whole part of the 16.16 values counts.
HeaderFooterSettings ReadHeaderFooterBand(const ArgumentFields& f, std::size_t at);

// The presence bits of the non-empty texts of both bands.
uint8_t HeaderFooterPresence(const HeaderFooterSettings& header,
                             const HeaderFooterSettings& footer);

// Key mode, key colour, layout, opacity (percent), picture path, tag. Blank pages and the layer
// are the caller's to set.
ImageStamp ReadImageStamp(const ArgumentFields& f, std::size_t at);

// The number of masks the fields from `at` on can hold, five fields each.
std::size_t MaskFieldRoom(const ArgumentFields& f, std::size_t at);

// count masks of five fields each from `at`: position code, left, top, right, bottom in whole
// points. False when the block cannot hold them or a code has no tag.
bool ReadMasks(const ArgumentFields& f, std::size_t at, int64_t count,
               std::vector<MaskRecord>* masks);

} // namespace qbsupport
