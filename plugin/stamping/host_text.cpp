/*
 * Finds how much of a host code page text fits a byte limit without splitting a character;
 * CopyHostText copies that prefix into a fixed field and ends it with a NUL.
 */
#include "stamping/host_text.h"

#include "platform/code_page.h"

#include <cstring>
#include <strings.h>

namespace qbsupport {
namespace {

bool isShiftJis(const std::string& codePage) {
    for (const char* name : {"CP932", "SHIFT_JIS", "SJIS", "WINDOWS-31J", "MS932"})
        if (strcasecmp(codePage.c_str(), name) == 0)
            return true;
    return false;
}

bool isSjisLead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

} // namespace

std::size_t HostTextPrefix(std::string_view text, std::size_t limit) {
    if (text.size() <= limit)
        return text.size();
    std::string codePage = qb::HostCodePage();
    if (isShiftJis(codePage)) {
        std::size_t n = 0;
        // Walks whole characters from the start. With limit 3 and two 2-byte characters, the
        // second would end at 4, so 2 is returned.
        while (n < limit) {
            std::size_t step = isSjisLead(static_cast<unsigned char>(text[n])) ? 2 : 1;
            if (n + step > limit)
                break;
            n += step;
        }
        return n;
    }
    if (strcasecmp(codePage.c_str(), "UTF-8") == 0) {
        std::size_t n = limit;
        // text[limit] exists because the text is longer than limit. While that byte is a
        // continuation byte, the cut moves back to the start of its character.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n; // text[n] continues the character that starts before it
        return n;
    }
    return limit;
}

bool CopyHostText(char* field, std::size_t size, std::string_view text) {
    // With no room even for the NUL, only an empty text counts as copied whole.
    if (size == 0)
        return text.empty();
    std::size_t n = HostTextPrefix(text, size - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
    return n == text.size();
}

} // namespace qbsupport
