// Files the viewer imports (images, XPS, EPUB, SVG, CBZ) converted into PDF bytes.
#pragma once

#include <string>

namespace qbhost {

// The whole converted PDF file. Raises kCannotConvert for a file no converter reads,
// kNoMemory, or kGeneral when the conversion stopped midway.
std::string ConvertToPdfBytes(const std::string& path);

} // namespace qbhost
