// A JPEG for the page importer, which reads TIFF pages only: the image library's combiner makes
// it a one-page TIFF in a private temporary file, removed with the object.
#pragma once

#include "platform/global_memory.h"
#include "platform/temp_file.h"

#include <optional>

namespace qbsupport {

class JpegAsTiff {
public:
    // True when the file starts as a JPEG does.
    static bool IsJpeg(const char* path);

    // Converts through the bound image library; false when it cannot.
    bool Convert(const char* jpegPath);
    const char* path() const { return tiff_ ? tiff_->path().c_str() : ""; }
    // A JPEG without a stated resolution (no JFIF header, or an aspect ratio only) is written at
    // 1 pixel per inch by the combiner; its pages must take the importer's default instead.
    void FixResolution(HGLOBAL dib) const;

private:
    std::optional<qb::TempFile> tiff_;
    bool statesResolution_ = false;
};

} // namespace qbsupport
