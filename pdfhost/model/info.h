// Information dictionary entries.
#pragma once

#include "model/document.h"

namespace qbhost {

// Copies up to bufferSize bytes and returns how many it copied; with a null buffer returns the
// entry's full length. 0 when the entry is absent or not text.
qbapi::ASInt32 GetInfo(qbapi::PDDoc doc, const char* key, char* buffer, qbapi::ASInt32 bufferSize);
void SetInfo(qbapi::PDDoc doc, const char* key, const char* value, qbapi::ASInt32 length);

} // namespace qbhost
