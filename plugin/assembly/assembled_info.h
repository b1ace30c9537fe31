// What an assembled document takes over from its sources: the PDF version to write and, from a
// single source, its keywords.
#pragma once

#include "pdfhost/api/types.h"

#include <cstddef>
#include <string>

namespace qbsupport {

struct PdfVersion {
    qbapi::ASInt16 major = 1;
    qbapi::ASInt16 minor = 2;
};

// The larger major and the larger minor, each compared on its own.
PdfVersion MergeVersion(const PdfVersion& a, const PdfVersion& b);
// At most 1.4: what the assembled document is written as.
PdfVersion CapVersion(const PdfVersion& v);

// The source's "Keywords" (up to 512 bytes) in the host's code page. Raises the host's error.
std::string ReadKeywords(qbapi::PDDoc source);

// "Creator" and "Producer" of the plug-in; with one source its keywords (as a Unicode text
// string of at most 512 bytes), with more no title, author, subject or keywords. Raises the
// host's error.
void WriteAssembledInfo(qbapi::PDDoc doc, std::size_t sourceCount, const std::string& keywords);

} // namespace qbsupport
