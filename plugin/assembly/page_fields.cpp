/*
 * Reads the fixed-position fields of assembly requests and turns them into host values.
 * FieldNumber reads a saturating decimal, and blank-page sizes read it at character offsets 2 and
 * 12, clamped to ±32767 points. Rotation codes become the degrees to write, and request flag bits
 * map to the host's insert options.
 */
#include "assembly/page_fields.h"

#include "pdfhost/api/pd_model.h"

#include <algorithm>
#include <limits>

namespace qbsupport {

using namespace qbapi;

namespace {

constexpr std::size_t kWidthAt = 2;
constexpr std::size_t kHeightAt = 12;
// The largest whole number of points a 16.16 value holds.
constexpr int32_t kMaxPoints = 0x7FFF;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int32_t PointsAt(std::string_view item, std::size_t at) {
    if (at >= item.size())
        return 0;
    // For example, a width field reading 40000 comes out as 32767.
    return std::clamp(FieldNumber(item.substr(at)), -kMaxPoints, kMaxPoints);
}

} // namespace

bool IsBlankPageItem(std::string_view item) {
    return !item.empty() && item[0] == '*';
}

int32_t FieldNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    // kLimit is 2^31, so "-99999999999" reaches exactly -2147483648, while a positive value is
    // capped one lower at 2147483647.
    constexpr int64_t kLimit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(kLimit, value * 10 + (text[i] - '0'));
    value = negative ? -value : std::min<int64_t>(value, kLimit - 1);
    return static_cast<int32_t>(value);
}

BlankPageSize ParseBlankPageSize(std::string_view item) {
    return {PointsAt(item, kWidthAt), PointsAt(item, kHeightAt)};
}

ASFixedRect BlankPageBox(const BlankPageSize& size) {
    return {0, fixedFromInt(size.height), fixedFromInt(size.width), 0};
}

RotationChange RotationFromCode(int64_t code, int32_t current) {
    if (code == 0)
        return {false, current};
    if (code >= 1 && code <= 3)
        return {true, static_cast<int32_t>((int64_t(current) + 90 * code) % 360)};
    if (code >= 4 && code <= 7)
        return {true, static_cast<int32_t>(90 * (code - 4))};
    return {true, current};
}

ASUns16 HostInsertFlags(int64_t flags) {
    ASUns16 host = 0;
    if (flags & 1)
        host |= kInsertAll;
    if (flags & 2)
        host |= kInsertBookmarks;
    if (flags & 4)
        host |= kInsertThreads;
    return host;
}

} // namespace qbsupport
