// Message texts of host error codes, English and Japanese.
#pragma once

#include "pdfhost/api/errors.h"

#include <cstddef>
#include <string>

namespace qbhost {

// UTF-8 text of code in the user's language; a generic text for an unknown code.
std::string ErrorTextUtf8(qbapi::ErrorCode code);
// The same in the host code page into buffer: at most size bytes with the NUL, whole characters.
char* ErrorTextToBuffer(qbapi::ErrorCode code, char* buffer, std::size_t size);

// Raises code as a HostError and records it as the thread's current error.
[[noreturn]] void Raise(qbapi::ErrorCode code);
qbapi::ErrorCode CurrentErrorCode();

} // namespace qbhost
