/*
 * Reads the four [Cache] numbers from the host settings file, each checked and clamped by number.
 * Any field whose value is missing or is not a whole number keeps its CacheSettings default.
 */
#include "support/cache_settings.h"

#include "support/host_settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

namespace qbhost {
namespace {

using Bounds = CacheSettingsBounds;

// A whole number, blanks around it allowed, clamped into [least, most]; nothing for any other text.
std::optional<long> number(const char* key, long least, long most) {
    std::optional<std::string> text = ReadHostSetting("Cache", key);
    if (!text)
        return std::nullopt;
    const char* begin = text->c_str();
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(begin, &end, 10);
    // Trailing blanks are skipped here and strtol skips leading ones itself: "12 " reads as 12,
    // while "12x" or an empty value gives nothing.
    while (end != begin && (*end == ' ' || *end == '\t'))
        ++end;
    if (end == begin || *end != '\0')
        return std::nullopt;
    // An overflowing value takes the nearest bound: a huge Megabytes value becomes kMostMegabytes.
    if (errno == ERANGE)
        value = value < 0 ? least : most;
    return std::clamp(value, least, most);
}

} // namespace

CacheSettings ReadCacheSettings() {
    CacheSettings settings;
    if (auto v = number("Documents", 0, long(Bounds::kMostDocuments)))
        settings.documents = std::size_t(*v);
    if (auto v = number("Megabytes", 0, long(Bounds::kMostMegabytes)))
        settings.megabytes = std::size_t(*v);
    if (auto v = number("IdleSeconds", Bounds::kFewestIdleSeconds, Bounds::kMostIdleSeconds))
        settings.idle = std::chrono::seconds(*v);
    if (auto v = number("RenderedDocuments", 0, Bounds::kMostRenderedDocuments))
        settings.renderedDocuments = int(*v);
    return settings;
}

} // namespace qbhost
