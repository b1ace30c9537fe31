// DOS file attributes kept as the "user.DOSATTRIB" extended attribute (a "0x<hex>" text, the
// convention of Samba and Wine), the read-only rule of file deletion, and DOS file ages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qb {

constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr uint32_t FILE_ATTRIBUTE_SYSTEM = 0x04;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;

// The file's attributes: those stored in user.DOSATTRIB (ARCHIVE when none are stored), plus
// DIRECTORY for folders and READONLY when the owner may not write. Empty when the file cannot be
// examined or its stored attributes cannot be read.
std::optional<uint32_t> GetFileAttributes(const std::string& path);
// Stores `attributes` (without DIRECTORY) in user.DOSATTRIB; false when that fails.
bool SetFileAttributes(const std::string& path, uint32_t attributes);

// Deletes a file as DeleteFile does: a read-only file is refused.
bool DeleteFile(const std::string& path);

// Age of a file as a packed DOS date and time of its local modification time (2-second
// resolution; date in the high 16 bits, so later ages compare greater as unsigned numbers).
// Empty when the file does not exist. Times before 1980 or after 2107 are clamped.
std::optional<uint32_t> FileAge(const std::string& path);
uint32_t DosDateTime(int64_t unixSeconds);

} // namespace qb
