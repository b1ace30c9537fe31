// Opening a command's PDF file as a background document.
#pragma once

#include "host/host_services.h"

#include <cstddef>

namespace qbsupport {

// Opens path (repair allowed, no password prompt). On a host error writes the host's message
// text into reply (at most replySize bytes, NUL included) and returns an empty owner.
OpenDocument OpenPdfDocument(const char* path, char* reply,
                             std::size_t replySize = kHostErrorTextSize);

} // namespace qbsupport
