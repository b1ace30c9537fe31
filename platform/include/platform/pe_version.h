// The fixed file information (VS_FIXEDFILEINFO) of a Windows program file's version resource,
// read from the PE file itself. 32- and 64-bit images are read alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qb {

struct FixedFileInfo {
    uint32_t signature = 0; // 0xFEEF04BD
    uint32_t structVersion = 0;
    uint32_t fileVersionMS = 0;
    uint32_t fileVersionLS = 0;
    uint32_t productVersionMS = 0;
    uint32_t productVersionLS = 0;
    uint32_t fileFlagsMask = 0;
    uint32_t fileFlags = 0;
    uint32_t fileOS = 0;
    uint32_t fileType = 0;
    uint32_t fileSubtype = 0;
    uint32_t fileDateMS = 0;
    uint32_t fileDateLS = 0;
};

constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
// Largest program file the reader looks at.
constexpr uint64_t kMaxPeFileBytes = 256u << 20;

// Empty when the file cannot be read, is not a PE image or has no well-formed version resource.
std::optional<FixedFileInfo> ReadFixedFileInfo(const std::string& path);

} // namespace qb
