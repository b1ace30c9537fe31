// Owners of the C libraries' handles that the host engine holds: one deleter per release
// function, so that every handle goes back the one way its library wants.
#pragma once

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <tiffio.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <jpeglib.h>

// The MuPDF context of the renderer (render/mupdf_draw.h), declared here so that this header
// stays below the folders that use it.
extern "C" {
typedef struct QbMupdf QbMupdf;
void qb_mupdf_drop(QbMupdf* mupdf);
}

namespace qbhost {

// Calls Release on the pointer a unique_ptr gives up; the result of Release, if any, is of no use
// by then.
template <auto Release> struct ReleaseWith {
    template <class T> void operator()(T* handle) const { Release(handle); }
};
template <class T, auto Release> using Scoped = std::unique_ptr<T, ReleaseWith<Release>>;

// fontconfig and FreeType (fonts/).
using ScopedFcPattern = Scoped<FcPattern, &FcPatternDestroy>;
using ScopedFcFontSet = Scoped<FcFontSet, &FcFontSetDestroy>;
using ScopedFcObjectSet = Scoped<FcObjectSet, &FcObjectSetDestroy>;
using ScopedFtLibrary = Scoped<FT_LibraryRec_, &FT_Done_FreeType>;
using ScopedFtFace = Scoped<FT_FaceRec_, &FT_Done_Face>;

// libtiff (the Group 4 encoder).
using ScopedTiff = Scoped<TIFF, &TIFFClose>;
using ScopedTiffOpenOptions = Scoped<TIFFOpenOptions, &TIFFOpenOptionsFree>;

// libjpeg (the DCT encoder): a compressor after jpeg_create_compress, and the buffer that
// jpeg_mem_dest allocates with malloc.
using ScopedJpegCompress = Scoped<jpeg_compress_struct, &jpeg_destroy_compress>;
using ScopedMallocBytes = Scoped<unsigned char, &::free>;

// zlib: a stream after deflateInit.
using ScopedDeflateStream = Scoped<z_stream, &deflateEnd>;

// MuPDF (render/).
using ScopedMupdf = Scoped<QbMupdf, &qb_mupdf_drop>;

} // namespace qbhost
