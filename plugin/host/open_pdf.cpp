/*
 * Opens or creates background documents for commands and saves them in full, turning a host error
 * into its message text in the caller's reply buffer.
 */
#include "host/open_pdf.h"

namespace qbsupport {

using namespace qbapi;

namespace {

OpenDocument Open(const char* path, char* reply, std::size_t replySize, bool createMissing) {
    OpenDocument doc;
    ErrorCode code = guarded([&] { doc = OpenInBackground(path); });
    // Only a missing file leads to creating; a file that exists but fails to open keeps its error
    // and nothing replaces it.
    if (code == err::kFileNotFound && createMissing)
        code = guarded([&] { doc = OpenDocument(Host().model->docCreate()); });
    if (code != kErrNone) {
        WriteHostErrorText(code, reply, replySize);
        return OpenDocument();
    }
    return doc;
}

} // namespace

OpenDocument OpenPdfDocument(const char* path, char* reply, std::size_t replySize) {
    return Open(path, reply, replySize, false);
}

OpenDocument OpenOrCreatePdfDocument(const char* path, char* reply, std::size_t replySize) {
    return Open(path, reply, replySize, true);
}

bool SavePdfDocument(PDDoc doc, char* reply, std::size_t replySize) {
    ErrorCode code = guarded([&] { Host().model->docSave(doc, kSaveFull, nullptr, nullptr); });
    if (code != kErrNone) {
        WriteHostErrorText(code, reply, replySize);
        return false;
    }
    return true;
}

} // namespace qbsupport
