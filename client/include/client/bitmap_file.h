// Writes a packed DIB from a reply as a BMP file, or as a PNG file (24-bit DIBs). A file is
// replaced only when the new one is complete: a failed write leaves the old one as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qbclient {

bool WriteBmpFile(const std::string& path, const uint8_t* dib, std::size_t size,
                  std::string* error);
bool WritePngFile(const std::string& path, const uint8_t* dib, std::size_t size,
                  std::string* error);
// True when the name ends in ".bmp" or ".png" (any case): the kinds of file we write.
bool IsBitmapFileName(const std::string& path);
// PNG when the name ends in ".png" (any case), else BMP.
bool WriteBitmapFile(const std::string& path, const uint8_t* dib, std::size_t size,
                     std::string* error);

} // namespace qbclient
