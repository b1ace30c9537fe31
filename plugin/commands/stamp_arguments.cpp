#include "commands/stamp_arguments.h"

#include "channel/arguments.h"
#include "resources/string_table.h"
#include "stamping/stamp_fonts.h"

#include "host/host_services.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace qbsupport {

double LeadingDecimal(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    double value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + (*p - '0');
    if (*p == '.') {
        double scale = 0.1;
        for (++p; *p >= '0' && *p <= '9'; ++p, scale /= 10)
            value += (*p - '0') * scale;
    }
    return negative ? -value : value;
}

bool PicksPageNumber(int64_t selection, int64_t index) {
    const bool odd = (index + 1) % 2 != 0;
    switch (selection) {
    case 1:
        return odd;
    case 2:
        return !odd;
    case 3:
        return false;
    default:
        return true;
    }
}

double FixedField(const char* text) {
    return static_cast<double>(LeadingNumber(text)) / 65536.0;
}

bool FontNameFits(const char* name, ReplyBlock reply) {
    if (std::strlen(name) < kFontRecordText)
        return true;
    PutText(reply, LoadResourceText(kStrFontNameTooLong));
    return false;
}

CommandFont::~CommandFont() {
    if (record_.font != nullptr)
        qbapi::guarded([&] { Host().sysFont->fontRelease(record_.font); });
}

bool CommandFont::Find(const std::string& name) {
    system_ = !IsStandardFontName(name.c_str());
    return FindStampFont(name.c_str(), system_, record_);
}

int32_t PageIndex(int64_t index) {
    return static_cast<int32_t>(std::clamp<int64_t>(index, -1, INT32_MAX));
}

} // namespace qbsupport
