#include "host/open_pdf.h"

namespace qbsupport {

using namespace qbapi;

OpenDocument OpenPdfDocument(const char* path, char* reply, std::size_t replySize) {
    OpenDocument doc;
    ErrorCode code = guarded([&] { doc = OpenInBackground(path); });
    if (code != kErrNone) {
        WriteHostErrorText(code, reply, replySize);
        return OpenDocument();
    }
    return doc;
}

} // namespace qbsupport
