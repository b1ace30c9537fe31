#pragma once

#include "plexi.h"

namespace plexi {

// Writes a packed DIB block as a Windows BMP file (14-byte file header, then the whole block),
// replacing any file at `path`. 1 when every byte was written, else 0 (and no file remains).
int WriteBmpFile(HGLOBAL dib, const char* path);

} // namespace plexi
