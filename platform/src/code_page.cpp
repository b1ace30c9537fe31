/*
 * Converts text between the host code page, UTF-8 and UTF-16 through iconv. The host code page is
 * the explicit setting when one is made, else the LC_CTYPE codeset of the environment's locale,
 * cached until the locale variables change. Conversions that return strings grow their output
 * until iconv stops reporting E2BIG. Conversions into a caller's buffer stop where the buffer
 * fills and report whether all input fit.
 */
#include "platform/code_page.h"

#include "platform/handles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <mutex>

namespace qb {
namespace {

// Guards explicitCodePage only; an empty explicitCodePage means the locale decides.
std::mutex codePageMutex;
std::string explicitCodePage;

std::string readLocaleCodeSet() {
    // Read the environment's locale without touching the process-wide one.
    LocaleHandle loc(newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0)));
    // Without a usable locale, the ASCII codeset name is used.
    if (!loc)
        return "ANSI_X3.4-1968";
    std::string name = nl_langinfo_l(CODESET, loc.get());
    return name.empty() ? "ANSI_X3.4-1968" : name;
}

// The variables that choose LC_CTYPE, as one key.
std::string localeVariables() {
    std::string key;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        key += value ? value : "";
        // The NUL separator keeps LC_ALL="a" with LC_CTYPE="" apart from LC_ALL="" with
        // LC_CTYPE="a", which would otherwise both give the key "a".
        key += '\0';
    }
    return key;
}

// Loading a locale maps and unmaps its files: far too slow for every text a page draws, so
// the answer is kept until the variables that choose it change.
std::string localeCodeSet() {
    static std::mutex cacheMutex;
    static std::string cachedKey, cachedName;
    std::string key = localeVariables();
    std::lock_guard<std::mutex> lock(cacheMutex);
    // readLocaleCodeSet never returns empty, so an empty name only means nothing is cached yet.
    if (cachedName.empty() || key != cachedKey) {
        cachedName = readLocaleCodeSet();
        cachedKey = std::move(key);
    }
    return cachedName;
}

const char* utf16Name() {
    // The first byte of 1 is 1 only on a little-endian host, so the chosen UTF-16 form is in host
    // order and can be copied straight into char16_t units.
    const uint16_t probe = 1;
    return *reinterpret_cast<const unsigned char*>(&probe) == 1 ? "UTF-16LE" : "UTF-16BE";
}

// Runs the conversion into [out, out + room); returns false on invalid input or E2BIG.
// `in`/`inLeft` and `out`/`room` advance past what was converted, in whole characters.
bool run(iconv_t cd, const char*& in, size_t& inLeft, char*& out, size_t& room) {
    char* src = const_cast<char*>(in);
    size_t result = iconv(cd, &src, &inLeft, &out, &room);
    in = src;
    // On failure, `in` and `out` have still advanced past what was converted, and errno tells
    // E2BIG apart from invalid input.
    if (result == static_cast<size_t>(-1))
        return false;
    // Return a stateful encoding to its initial shift state.
    return iconv(cd, nullptr, nullptr, &out, &room) != static_cast<size_t>(-1);
}

std::optional<std::string> convertBytes(const char* data, size_t bytes, const char* from,
                                        const char* to) {
    IconvHandle cd(to, from);
    if (!cd.valid())
        return std::nullopt;
    std::string result;
    const char* in = data;
    size_t inLeft = bytes;
    // For 10 input bytes, the first pass has 36 bytes of room. On E2BIG the next pass appends 72
    // more bytes and resumes where run stopped.
    size_t chunk = bytes * 2 + 16;
    for (;;) {
        size_t used = result.size();
        result.resize(used + chunk);
        char* out = &result[used];
        size_t room = chunk;
        // Cleared so that a stale E2BIG cannot be mistaken for this pass's error.
        errno = 0;
        bool ok = run(cd.get(), in, inLeft, out, room);
        // Drops the unused room, so the next pass appends right after the converted bytes.
        result.resize(result.size() - room);
        if (ok)
            return result;
        if (errno != E2BIG)
            return std::nullopt;
        chunk *= 2;
    }
}

BufferConversion convertInto(const char* data, size_t bytes, const char* from, const char* to,
                             char* buffer, size_t size) {
    BufferConversion result;
    // With no room at all, the buffer is left untouched.
    if (size == 0 || buffer == nullptr)
        return result;
    buffer[0] = '\0';
    IconvHandle cd(to, from);
    if (!cd.valid())
        return result;
    const char* in = data;
    size_t inLeft = bytes;
    char* out = buffer;
    // One byte stays free for the NUL: a size of 4 leaves 3 bytes of text.
    size_t room = size - 1;
    bool ok = run(cd.get(), in, inLeft, out, room);
    // iconv never leaves a partial character in the output.
    result.length = static_cast<size_t>(out - buffer);
    *out = '\0';
    // A full buffer gives a prefix of whole characters with complete false.
    result.complete = ok && inLeft == 0;
    return result;
}

} // namespace

std::string HostCodePage() {
    {
        std::lock_guard<std::mutex> lock(codePageMutex);
        // The explicit setting wins. The lock is released before localeCodeSet, which takes its
        // own mutex.
        if (!explicitCodePage.empty())
            return explicitCodePage;
    }
    return localeCodeSet();
}

bool SetHostCodePage(const std::string& codePage) {
    // An empty name clears the override. A name iconv cannot convert to UTF-8 leaves the setting
    // as it was and returns false.
    if (!codePage.empty()) {
        IconvHandle probe("UTF-8", codePage.c_str());
        if (!probe.valid())
            return false;
    }
    std::lock_guard<std::mutex> lock(codePageMutex);
    explicitCodePage = codePage;
    return true;
}

std::optional<std::string> ConvertText(std::string_view input, const char* from, const char* to) {
    return convertBytes(input.data(), input.size(), from, to);
}

std::optional<std::string> HostToUtf8(std::string_view host) {
    return ConvertText(host, HostCodePage().c_str(), "UTF-8");
}

std::optional<std::string> Utf8ToHost(std::string_view utf8) {
    return ConvertText(utf8, "UTF-8", HostCodePage().c_str());
}

std::optional<std::u16string> HostToUtf16(std::string_view host) {
    auto bytes = ConvertText(host, HostCodePage().c_str(), utf16Name());
    // An odd byte count cannot form whole UTF-16 units.
    if (!bytes || bytes->size() % 2 != 0)
        return std::nullopt;
    std::u16string result(bytes->size() / 2, u'\0');
    std::memcpy(&result[0], bytes->data(), bytes->size());
    return result;
}

std::optional<std::string> Utf16ToHost(std::u16string_view utf16) {
    // Each char16_t is two bytes of input.
    return convertBytes(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2, utf16Name(),
                        HostCodePage().c_str());
}

BufferConversion Utf8ToHostBuffer(std::string_view utf8, char* buffer, std::size_t size) {
    return convertInto(utf8.data(), utf8.size(), "UTF-8", HostCodePage().c_str(), buffer, size);
}

BufferConversion Utf16ToHostBuffer(std::u16string_view utf16, char* buffer, std::size_t size) {
    return convertInto(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2, utf16Name(),
                       HostCodePage().c_str(), buffer, size);
}

BufferConversion HostToUtf8Buffer(std::string_view host, char* buffer, std::size_t size) {
    return convertInto(host.data(), host.size(), HostCodePage().c_str(), "UTF-8", buffer, size);
}

} // namespace qb
