/*
 * Fills the information of an assembled PDF through the host's API. MergeVersion and CapVersion
 * combine and limit source versions, and ReadKeywords takes a source's Keywords into the host code
 * page. WriteAssembledInfo always sets the plug-in's creator and producer. With one source it also
 * writes that source's keywords, with two or more it removes title, author, subject and keywords,
 * and with zero it does nothing further.
 */
#include "assembly/assembled_info.h"

#include "host/creator_entries.h"
#include "host/host_services.h"
#include "resources/string_table.h"

#include <algorithm>

namespace qbsupport {

using namespace qbapi;

namespace {

constexpr ASInt32 kKeywordsSize = 512;

void setCreatorAndProducer(PDDoc doc) {
    // Each text is copied out of the shared resource buffer before the next is read.
    std::string major = LoadResourceText(kStrMajorVersion);
    std::string minor = LoadResourceText(kStrMinorVersion);
    SetCreatorAndProducer(doc, LoadResourceText(kStrCreator), major, minor);
}

void removeEntries(PDDoc doc, std::initializer_list<const char*> keys) {
    CosObj info = Host().cos->docGetInfoDict(Host().model->docGetCosDoc(doc));
    // A document without an info dictionary has nothing to remove.
    if (info == nullptr)
        return;
    for (const char* key : keys)
        Host().cos->dictRemove(info, Host().core->atomFromString(key));
}

} // namespace

PdfVersion MergeVersion(const PdfVersion& a, const PdfVersion& b) {
    // The parts are compared on their own, so 1.7 and 2.0 merge to 2.7.
    return {std::max(a.major, b.major), std::max(a.minor, b.minor)};
}

PdfVersion CapVersion(const PdfVersion& v) {
    // Each part is capped on its own: 1.7 becomes 1.4, and 2.0 becomes 1.0.
    return {std::min<ASInt16>(v.major, 1), std::min<ASInt16>(v.minor, 4)};
}

std::string ReadKeywords(PDDoc source) {
    char stored[kKeywordsSize];
    ASInt32 n = Host().model->docGetInfo(source, "Keywords", stored, kKeywordsSize);
    char host[kKeywordsSize] = {};
    // The count is clamped to 0..512, so a negative or oversized return never reads past `stored`.
    ASInt32 m = Host().model->xlateToHost(stored, std::clamp<ASInt32>(n, 0, kKeywordsSize), host,
                                          kKeywordsSize);
    return std::string(host, static_cast<std::size_t>(std::clamp<ASInt32>(m, 0, kKeywordsSize)));
}

void WriteAssembledInfo(PDDoc doc, std::size_t sourceCount, const std::string& keywords) {
    setCreatorAndProducer(doc);
    if (sourceCount >= 2) {
        removeEntries(doc, {"Title", "Author", "Subject", "Keywords"});
    } else if (sourceCount == 1) {
        char text[kKeywordsSize];
        // Keywords longer than the 512-byte buffer come out cut at its size, and the clamp keeps
        // the stored length within it.
        ASInt32 n = Host().model->xlateToPDFText(
            true, keywords.data(), static_cast<ASInt32>(keywords.size()), text, kKeywordsSize);
        Host().model->docSetInfo(doc, "Keywords", text, std::clamp<ASInt32>(n, 0, kKeywordsSize));
    }
}

} // namespace qbsupport
