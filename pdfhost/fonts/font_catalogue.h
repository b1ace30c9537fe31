// The process-wide font catalogue: the FreeType library first, so that it outlives the faces
// the fonts keep open.
#pragma once

#include "fonts/system_fonts.h"
#include "handles/c_handles.h"

#include <memory>
#include <vector>

namespace qbhost {

struct FontCatalogue {
    std::mutex freetypeMutex; // FreeType library calls are not thread-safe
    ScopedFtLibrary freetype;
    std::vector<std::unique_ptr<qbapi::PDSysFontRec>> fonts;
    std::vector<qbapi::PDSysFont> handles;
};

FontCatalogue& Catalogue();

} // namespace qbhost
