// How many documents the host keeps open between calls, read from the host owner's settings file:
//   [Cache]
//   Documents=8            documents qpdf keeps (0: none)
//   Megabytes=192          their estimated memory
//   IdleSeconds=60         how long an unused one stays
//   RenderedDocuments=4    documents MuPDF keeps, per drawing thread (0: none)
// A missing or unreadable value keeps its default; one out of bounds is taken at the bound.
#pragma once

#include <chrono>
#include <cstddef>

namespace qbhost {

struct CacheSettings {
    std::size_t documents = 8;
    std::size_t megabytes = 192;
    std::chrono::seconds idle{60};
    int renderedDocuments = 4;
};

struct CacheSettingsBounds {
    static constexpr std::size_t kMostDocuments = 64;
    static constexpr std::size_t kMostMegabytes = 16384;
    static constexpr long kFewestIdleSeconds = 1;
    static constexpr long kMostIdleSeconds = 86400;
    static constexpr int kMostRenderedDocuments = 16;
};

// The settings file as it is now (host_settings.h).
CacheSettings ReadCacheSettings();

} // namespace qbhost
