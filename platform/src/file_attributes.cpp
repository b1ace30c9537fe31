/*
 * Emulates Windows file attribute flags on top of stat and a `user.DOSATTRIB` extended attribute
 * holding "0x<hex>". GetFileAttributes starts from the stored flags, or ARCHIVE when none are
 * stored, and derives DIRECTORY and READONLY from the file's mode. SetFileAttributes writes the
 * flags back, and DeleteFile honours the result. DosDateTime and FileAge pack a local time into
 * the 32-bit DOS date and time.
 */
#include "platform/file_attributes.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace qb {
namespace {

constexpr const char* kAttributeName = "user.DOSATTRIB";

// Parses "0x<hex>" up to the first NUL (Samba puts a binary record after it).
std::optional<uint32_t> parseStored(const char* text, size_t length) {
    std::string value(text, length);
    value = value.substr(0, value.find('\0'));
    // The value is "0x" plus 1 to 8 digits, so it fits in 32 bits.
    if (value.size() < 3 || value.size() > 10 || value[0] != '0' ||
        (value[1] != 'x' && value[1] != 'X'))
        return std::nullopt;
    char* end = nullptr;
    unsigned long parsed = std::strtoul(value.c_str() + 2, &end, 16);
    if (*end != '\0')
        return std::nullopt;
    return static_cast<uint32_t>(parsed);
}

} // namespace

std::optional<uint32_t> GetFileAttributes(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    uint32_t attributes = FILE_ATTRIBUTE_ARCHIVE;
    char stored[256];
    ssize_t length = ::getxattr(path.c_str(), kAttributeName, stored, sizeof stored);
    if (length >= 0) {
        auto parsed = parseStored(stored, static_cast<size_t>(length));
        if (!parsed)
            return std::nullopt;
        // The directory flag comes only from the mode, never from what is stored.
        attributes = *parsed & ~FILE_ATTRIBUTE_DIRECTORY;
    } else if (errno != ENODATA && errno != ENOTSUP) {
        return std::nullopt; // includes a record longer than any we know
    }
    if (S_ISDIR(st.st_mode))
        attributes = (attributes & ~FILE_ATTRIBUTE_ARCHIVE) | FILE_ATTRIBUTE_DIRECTORY;
    // READONLY is set when the owner lacks write permission, and it is also kept when it was
    // stored.
    if (!(st.st_mode & S_IWUSR))
        attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes;
}

bool SetFileAttributes(const std::string& path, uint32_t attributes) {
    char text[16];
    int length = std::snprintf(text, sizeof text, "0x%x", attributes & ~FILE_ATTRIBUTE_DIRECTORY);
    return ::setxattr(path.c_str(), kAttributeName, text, static_cast<size_t>(length), 0) == 0;
}

bool DeleteFile(const std::string& path) {
    auto attributes = GetFileAttributes(path);
    if (!attributes || (*attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return false;
    return ::unlink(path.c_str()) == 0;
}

uint32_t DosDateTime(int64_t unixSeconds) {
    time_t seconds = static_cast<time_t>(unixSeconds);
    struct tm local {};
    if (!localtime_r(&seconds, &local) || local.tm_year < 80)
        return (1u << 5 | 1u) << 16; // 1980-01-01 00:00:00
    if (local.tm_year > 80 + 127)
        return (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
    // The date goes in the high half: years since 1980 in bits 9..15, month in 5..8 and day in
    // 0..4. The time holds the hour in 11..15, the minute in 5..10 and the seconds halved in 0..4,
    // so 10:30:45 is 10<<11 | 30<<5 | 22 = 21462.
    uint32_t date =
        static_cast<uint32_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    uint32_t time =
        static_cast<uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    return date << 16 | time;
}

std::optional<uint32_t> FileAge(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return std::nullopt;
    return DosDateTime(st.st_mtime);
}

} // namespace qb
