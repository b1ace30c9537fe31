#include "platform/file_io.h"

#include <cerrno>
#include <cstdint>

namespace qb {

bool WriteAll(int fd, const void* data, std::size_t bytes) {
    auto* next = static_cast<const uint8_t*>(data);
    while (bytes > 0) {
        ssize_t written = ::write(fd, next, bytes);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        next += written;
        bytes -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace qb
