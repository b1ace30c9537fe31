#pragma once

#include "plexi.h"

namespace plexi {

// Writes a packed DIB block as a Windows BMP file (14-byte file header, then the whole block),
// replacing any file at `path` once the whole file is written. 1 when written, else 0 (and the
// file at `path`, if any, is left as it was).
int WriteBmpFile(HGLOBAL dib, const char* path);

} // namespace plexi
