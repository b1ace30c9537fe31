/*
 * WriteAll retries short and interrupted writes until every byte is written. ReadWholeFile reads a
 * file in 8 KiB chunks and fails once the text grows past `maxBytes`.
 */
#include "platform/file_io.h"

#include <cerrno>
#include <cstdint>
#include <fstream>

namespace qb {

bool WriteAll(int fd, const void* data, std::size_t bytes) {
    auto* next = static_cast<const uint8_t*>(data);
    while (bytes > 0) {
        ssize_t written = ::write(fd, next, bytes);
        if (written < 0 && errno == EINTR)
            continue;
        // A write of zero bytes is taken as a failure rather than retried forever.
        if (written <= 0)
            return false;
        next += written;
        bytes -= static_cast<std::size_t>(written);
    }
    return true;
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t maxBytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text;
    char chunk[8192];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text.append(chunk, static_cast<size_t>(in.gcount()));
        if (text.size() > maxBytes)
            return std::nullopt;
    }
    if (in.bad())
        return std::nullopt;
    return text;
}

} // namespace qb
