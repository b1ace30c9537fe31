/*
 * Converts text between the host code page and PDF text strings, with UTF-8 as the form in
 * between. Toward PDF, host bytes become UTF-8 with '?' for bytes that do not convert. The result
 * is then written as PDFDocEncoding when that can hold it and unicode is not asked for, or else as
 * UTF-16BE with a BOM, cut to fit the caller's buffer. Toward the host, the string is decoded by
 * its leading marker, and characters the host code page lacks become '?' before the bounded host
 * conversion. XlateToPdfText writes no terminator, only the counted bytes.
 */
#include "model/pdf_text.h"

#include "platform/code_page.h"

#include <qpdf/QUtil.hh>

#include <algorithm>
#include <cstring>

namespace qbhost {
namespace {

using qbapi::ASInt32;

// Byte count of a UTF-8 sequence from its lead byte, e.g. 0xE2 >> 4 is 0xE, so 3. A continuation
// byte or an invalid lead counts as 1, so the loops that use this always move forward.
std::size_t utf8Length(unsigned char lead) {
    return lead < 0x80           ? 1
           : (lead >> 5) == 0x6  ? 2
           : (lead >> 4) == 0xE  ? 3
           : (lead >> 3) == 0x1E ? 4
                                 : 1;
}

// UTF-8 with every character the host code page lacks replaced by '?'.
std::string representableInHost(const std::string& utf8) {
    // The whole string is tried first, and the character-by-character pass runs only when it does
    // not convert.
    if (qb::Utf8ToHost(utf8))
        return utf8;
    std::string result;
    for (std::size_t i = 0; i < utf8.size();) {
        // Capped at the bytes left, so a sequence cut short at the end is taken as is; e.g. lead
        // 0xE2 with one byte left gives n = 1.
        std::size_t n = std::min(utf8Length(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
        std::string one = utf8.substr(i, n);
        result += qb::Utf8ToHost(one) ? one : std::string("?");
        i += n;
    }
    return result;
}

// A null pointer or a length of zero or less reads as empty text.
std::string_view view(const char* in, ASInt32 length) {
    return in == nullptr || length <= 0 ? std::string_view()
                                        : std::string_view(in, static_cast<std::size_t>(length));
}

// Longest prefix of UTF-16BE text that fits in size bytes without splitting a surrogate pair.
std::size_t utf16Prefix(const std::string& utf16, std::size_t size) {
    // Rounded down to whole UTF-16 units, e.g. size 7 gives 6.
    std::size_t n = std::min(utf16.size(), size) & ~std::size_t{1};
    // When the cut falls inside the text and the last kept unit is a high surrogate (lead byte
    // D8..DB), it is dropped. E.g. FE FF 00 41 D8 3D DC 00 with size 6: byte 4 is D8, so n becomes
    // 4. Text that fits whole is kept whole.
    if (n >= 2 && n < utf16.size()) {
        auto high = static_cast<unsigned char>(utf16[n - 2]);
        if (high >= 0xD8 && high <= 0xDB)
            n -= 2;
    }
    return n;
}

} // namespace

std::string HostTextToUtf8(std::string_view host) {
    if (auto utf8 = qb::HostToUtf8(host))
        return *utf8;
    std::string result;
    for (std::size_t i = 0; i < host.size();) {
        // Find the shortest convertible prefix (host characters are at most 4 bytes long).
        std::size_t n = 1;
        std::optional<std::string> one;
        for (; n <= 4 && i + n <= host.size(); ++n)
            if ((one = qb::HostToUtf8(host.substr(i, n))))
                break;
        // With no length from 1 to 4 converting, one byte becomes '?' and the scan resumes at the
        // next byte.
        if (one) {
            result += *one;
            i += n;
        } else {
            result += '?';
            ++i;
        }
    }
    return result;
}

ASInt32 XlateToPdfText(bool unicode, const char* in, ASInt32 inLength, char* out, ASInt32 outSize) {
    // Nothing is read when there is no room to write.
    if (out == nullptr || outSize <= 0)
        return 0;
    std::string utf8 = HostTextToUtf8(view(in, inLength));
    std::string pdfText;
    // PDFDocEncoding is tried unless unicode is set. A character it cannot hold makes the
    // conversion fail, and the UTF-16 branch is taken instead.
    if (unicode || !QUtil::utf8_to_pdf_doc(utf8, pdfText)) {
        pdfText = QUtil::utf8_to_utf16(utf8);
        // The BOM is added only when missing, so the result starts with exactly one.
        if (pdfText.compare(0, 2, "\xFE\xFF") != 0)
            pdfText.insert(0, "\xFE\xFF");
        std::size_t n = utf16Prefix(pdfText, static_cast<std::size_t>(outSize));
        if (n <= 2)
            n = 0; // a lone BOM says nothing
        std::memcpy(out, pdfText.data(), n);
        return static_cast<ASInt32>(n);
    }
    // PDFDocEncoding is one byte per character, so a cut at any byte keeps whole characters.
    std::size_t n = std::min(pdfText.size(), static_cast<std::size_t>(outSize));
    std::memcpy(out, pdfText.data(), n);
    return static_cast<ASInt32>(n);
}

ASInt32 XlateToHost(const char* in, ASInt32 inLength, char* out, ASInt32 outSize) {
    if (out == nullptr || outSize <= 0)
        return 0;
    std::string pdfText(view(in, inLength));
    std::string utf8;
    // UTF-16 is recognised first, then explicit UTF-8, whose three-byte marker is dropped by
    // substr(3); anything else is read as PDFDocEncoding.
    if (QUtil::is_utf16(pdfText))
        utf8 = QUtil::utf16_to_utf8(pdfText);
    else if (QUtil::is_explicit_utf8(pdfText))
        utf8 = pdfText.substr(3);
    else
        utf8 = QUtil::pdf_doc_to_utf8(pdfText);
    qb::BufferConversion done =
        qb::Utf8ToHostBuffer(representableInHost(utf8), out, static_cast<std::size_t>(outSize));
    return static_cast<ASInt32>(done.length);
}

} // namespace qbhost
