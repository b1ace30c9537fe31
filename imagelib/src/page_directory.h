// Finding a page's directory in a multi-page TIFF opened without reading its first directory
// (mode "h"). libtiff walks the chain of directories from the first one for each page, one read
// per directory passed, and unmapped those are system calls; a caller that probes every page of a
// long file in turn would walk it again for every page. So the offsets of the first pages of the
// file last used are kept: a kept page is read at once, the next one from the page before it.
// (With the first directory read, libtiff walks the whole chain anyway to number a directory
// found by offset.)
#pragma once

#include <cstdint>
#include <optional>
#include <tiffio.h>

namespace plexi {

// Makes page `page` (0 = first) the current directory of `tiff`; false when the file has no such
// page or it cannot be read.
bool SetPageDirectory(TIFF* tiff, uint32_t page);

// The link to the next directory stored at the end of the directory at `offset`, read straight
// from the file (two small reads instead of libtiff parsing the whole directory again): 0 after
// the last directory, nothing when it cannot be read.
std::optional<uint64_t> NextDirectoryLink(TIFF* tiff, uint64_t offset);

} // namespace plexi
