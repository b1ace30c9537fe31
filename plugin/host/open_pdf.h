// Opening a command's PDF file as a background document.
#pragma once

#include "host/host_services.h"

#include <cstddef>

namespace qbsupport {

// Opens path (repair allowed, no password prompt). On a host error writes the host's message
// text into reply (at most replySize bytes, NUL included) and returns an empty owner.
OpenDocument OpenPdfDocument(const char* path, char* reply,
                             std::size_t replySize = kHostErrorTextSize);

// As OpenPdfDocument, but when no file exists at path, a new empty document instead (to be
// saved there). A file that exists and does not open is never replaced: its error text goes
// into reply and the owner is empty.
OpenDocument OpenOrCreatePdfDocument(const char* path, char* reply,
                                     std::size_t replySize = kHostErrorTextSize);

// Saves the document in full to its own path. On a host error writes the host's message text
// into reply (at most replySize bytes) and returns false.
bool SavePdfDocument(qbapi::PDDoc doc, char* reply, std::size_t replySize = kHostErrorTextSize);

} // namespace qbsupport
