// Reading a DCT encoding dictionary (QFactor, HSamples, VSamples, Colors, Columns, Rows).
#pragma once

#include "images/encoders.h"

#include <qpdf/QPDFObjectHandle.hh>

namespace qbhost::images {

// Settings for an image of the given size; params null gives the encoder's defaults
// (QFactor 1, 2×2 chroma sampling). Only grey and RGB (1 or 3 components) are encoded
// (kNotImplemented otherwise). Raises kBadParameter when Colors, Columns or Rows
// contradict the image or a value is out of range.
DctSettings DctSettingsFrom(QPDFObjectHandle params, std::uint32_t width, std::uint32_t height,
                            int components);

} // namespace qbhost::images
