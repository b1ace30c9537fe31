// The image library, bound at run time: its module and five entry points, and the optional Group 4
// and file-closing entry points. Imports keep it bound between them (loading it costs more than a
// small import), while the file beside the plug-in stays the same.
#pragma once

#include "plexi.h"

#include <cstdint>
#include <string>

namespace qbsupport {

// The library's file beside the plug-in's own: the folder of the plug-in module followed by
// the library's name; empty when the module path has no folder.
std::string ImageLibraryPath();

// 1 when the library is bound (already, or now from libraryPath), 0 when it cannot be loaded.
// Entry points are resolved by name, then by ordinal; a missing one stays unset.
int LoadImageLibrary(const char* libraryPath);
// The binding for an import: kept when it was made from libraryPath and that file is unchanged
// since (an update that replaces the library is bound at the next import), else made anew.
// 1 when bound, 0 when the library cannot be loaded.
int BindImageLibrary(const char* libraryPath);
// At the end of an import: the library closes the image file it keeps open between calls, so a
// file removed after its import is gone from the disk; a library without that entry point is
// unloaded instead.
void ImageLibraryDone();
// Forgets the entry points and unloads the library, if bound.
void UnloadImageLibrary();
bool ImageLibraryBound();

// Calls through the bound entry points: 0 pages / no DIB when the entry point is missing.
int32_t ImagePageCount(const char* imagePath);
HGLOBAL ImageLoadDib(const char* imagePath, int32_t page, PlexiProgress* progress);
// TIFF and JPEG files combined into one multi-page TIFF; 0 on failure or without the entry point.
int32_t ImageCombine(const char* outputPath, const char* const* inputPaths,
                     PlexiProgress* progress);
// A page's Group 4 data as stored (see Plexi_LoadG4Data); null when the page is not plain
// Group 4, on failure or cancel, or when the library has no such entry point.
HGLOBAL ImageLoadG4Data(const char* imagePath, int32_t page, PlexiProgress* progress);

} // namespace qbsupport
