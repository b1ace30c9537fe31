// Header and footer texts with the page number worked in: a user's text is the format, so the
// formatter must stay inside its output whatever the text holds, copy plain text unchanged,
// agree with printf on a lone integer conversion, and cut at a character boundary.
//
// Input: byte 0 bit 0 picks the host code page (UTF-8 or CP932), bytes 1-4 the page number
// (little-endian), byte 5 the limit (0: the 1023 bytes of a header), the rest the text.
#include "stamping/host_text.h"
#include "stamping/number_format.h"

#include "platform/code_page.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// A lone conversion printf reads the same way: flags, width and precision of at most three
// digits each, then d, i, u, x, X or o, nothing more.
bool plainConversion(std::string_view f) {
    if (f.size() < 2 || f.size() > 16 || f[0] != '%')
        return false;
    std::size_t at = 1;
    // Not strchr: it finds the NUL a text may hold too.
    while (at < f.size() && std::string_view("-+ #0").find(f[at]) != std::string_view::npos)
        ++at;
    for (int part = 0; part < 2; ++part) {
        if (part == 1) {
            if (at >= f.size() || f[at] != '.')
                break;
            ++at;
        }
        std::size_t digits = 0;
        while (at < f.size() && f[at] >= '0' && f[at] <= '9')
            ++at, ++digits;
        if (digits > 3)
            return false;
    }
    return at + 1 == f.size() && std::string_view("diuxXo").find(f[at]) != std::string_view::npos;
}

void check(bool ok) {
    if (!ok)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 6)
        return 0;
    static int codePage = -1;
    if (codePage != (data[0] & 1)) {
        codePage = data[0] & 1;
        qb::SetHostCodePage(codePage ? "CP932" : "UTF-8");
    }
    int32_t n = 0;
    std::memcpy(&n, data + 1, sizeof n);
    const std::size_t limit = data[5] == 0 ? 1023 : data[5];
    const std::string_view format(reinterpret_cast<const char*>(data) + 6, size - 6);

    const std::string out = qbsupport::FormatPageNumber(format, n, limit);
    check(out.size() <= limit + 1);
    if (format.find('%') == std::string_view::npos)
        check(out == format.substr(0, limit + 1));
    if (plainConversion(format)) {
        char expected[4096];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(expected, sizeof expected, std::string(format).c_str(), n);
#pragma GCC diagnostic pop
        check(out == std::string(expected).substr(0, limit + 1));
    }
    const std::size_t cut = qbsupport::HostTextPrefix(out, limit);
    check(cut <= limit && cut <= out.size());
    check(qbsupport::HostTextPrefix(out.substr(0, cut), limit) == cut);
    return 0;
}
