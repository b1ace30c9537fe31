/*
 * Writes the Creator and Producer information entries of a document from format strings and a
 * two-part version. formatVersionText fills the "%s" markers of a format with the version parts
 * and shortens the result. setEntry stores the bytes through the host.
 */
#include "host/creator_entries.h"

#include "host/host_services.h"

namespace qbsupport {

using namespace qbapi;

namespace {

constexpr std::size_t kInfoBufferSize = 100;

// Replaces each "%s" of format with the next of the two values, within kInfoBufferSize bytes.
std::string formatVersionText(const std::string& format, const std::string& major,
                              const std::string& minor) {
    std::string out;
    const std::string* values[] = {&major, &minor};
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // Only the first two markers are filled, with no escape form; e.g. "v%s.%s %s" with 3 and
        // 1 gives "v3.1 %s", and "%%s" still substitutes after the first '%'.
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && next < 2) {
            out += *values[next++];
            ++i;
        } else {
            out += format[i];
        }
    }
    // Cut to 99 bytes, leaving room for a NUL in a 100-byte buffer.
    return out.substr(0, kInfoBufferSize - 1);
}

void setEntry(PDDoc doc, const char* key, const std::string& value) {
    // The length is passed explicitly as the string's size.
    Host().model->docSetInfo(doc, key, value.c_str(), static_cast<ASInt32>(value.size()));
}

} // namespace

void SetCreatorAndProducer(PDDoc doc, const std::string& creatorFormat, const std::string& major,
                           const std::string& minor) {
    setEntry(doc, "Creator", formatVersionText(creatorFormat, major, minor));
    setEntry(doc, "Producer", formatVersionText("qbsupport.api - %s.%s", major, minor));
}

} // namespace qbsupport
