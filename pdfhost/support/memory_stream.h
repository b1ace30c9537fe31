// Host-side access to the memory read streams a plug-in hands in.
#pragma once

#include "pdfhost/api/acro_support.h"

namespace qbhost {

// Up to count bytes from the stream's position on; answers how many were read.
qbapi::ASInt32 ReadStream(qbapi::ASStm stream, char* buffer, qbapi::ASInt32 count);

// How many bytes the stream still holds.
qbapi::ASInt32 StreamRemaining(qbapi::ASStm stream);

} // namespace qbhost
