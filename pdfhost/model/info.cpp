// Document information entries, stored and returned as PDF text bytes.
#include "model/info.h"

#include "core/translate.h"

#include <algorithm>
#include <cstring>

namespace qbhost {

using namespace qbapi;

ASInt32 GetInfo(PDDoc doc, const char* key, char* buffer, ASInt32 bufferSize) {
    DocState& state = OpenState(doc);
    // Checked outside Translate, so these raise directly. The key is given without its leading
    // slash.
    if (key == nullptr || *key == '\0')
        Raise(err::kBadParameter);
    return Translate([&] {
        QPDFObjectHandle info = state.qpdf->getTrailer().getKey("/Info");
        // A trailer without an /Info dictionary reads as an absent entry, not as an error.
        if (!info.isDictionary())
            return ASInt32{0};
        QPDFObjectHandle value = info.getKey(std::string("/") + key);
        if (!value.isString())
            return ASInt32{0};
        std::string bytes = value.getStringValue();
        if (buffer == nullptr)
            return static_cast<ASInt32>(std::min<std::size_t>(bytes.size(), 0x7FFFFFFF));
        // With a buffer, the answer is what was copied: callers go on to read that many bytes.
        std::size_t n = std::min(bytes.size(), static_cast<std::size_t>(std::max(bufferSize, 0)));
        std::memcpy(buffer, bytes.data(), n);
        return static_cast<ASInt32>(n);
    });
}

void SetInfo(PDDoc doc, const char* key, const char* value, ASInt32 length) {
    DocState& state = OpenState(doc);
    // A null value is allowed only with length 0, which stores an empty string.
    if (key == nullptr || *key == '\0' || length < 0 || (value == nullptr && length > 0))
        Raise(err::kBadParameter);
    Translate([&] {
        QPDFObjectHandle trailer = state.qpdf->getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        // A missing /Info, or one that is not a dictionary, is replaced by a new indirect empty
        // dictionary.
        if (!info.isDictionary()) {
            info = state.qpdf->makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        // Exactly length bytes are stored, so embedded NULs survive and value need not be
        // terminated.
        info.replaceKey(std::string("/") + key,
                        QPDFObjectHandle::newString(
                            std::string(value ? value : "", static_cast<std::size_t>(length))));
        // Setting modified keeps the document from going back to the cache on close.
        state.modified = true;
    });
}

} // namespace qbhost
