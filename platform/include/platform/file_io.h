// A write that does not stop short and a bounded whole-file read (the owners of open files are
// in handles.h).
#pragma once

#include "platform/handles.h"

#include <cstddef>
#include <optional>
#include <string>

namespace qb {

// Writes all `bytes` with write(2), again after interruptions; false on an error or a write
// that makes no progress.
bool WriteAll(int fd, const void* data, std::size_t bytes);

// The whole content of the file at `path`; empty when it cannot be opened or read, or holds
// more than `maxBytes` (reading stops soon after that many).
std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t maxBytes);

} // namespace qb
