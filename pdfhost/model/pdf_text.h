// PDF text strings (PDFDocEncoding, or UTF-16BE with BOM) <-> the host code page.
#pragma once

#include "pdfhost/api/types.h"

#include <string>
#include <string_view>

namespace qbhost {

// Host text -> UTF-8; bytes that are not valid host text become '?'.
std::string HostTextToUtf8(std::string_view host);

// Bounded conversions as the PDModel table offers them (see pd_model.h).
qbapi::ASInt32 XlateToPdfText(bool unicode, const char* in, qbapi::ASInt32 inLength, char* out,
                              qbapi::ASInt32 outSize);
qbapi::ASInt32 XlateToHost(const char* in, qbapi::ASInt32 inLength, char* out,
                           qbapi::ASInt32 outSize);

} // namespace qbhost
