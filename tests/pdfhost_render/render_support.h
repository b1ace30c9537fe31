// Helpers for the page drawing tests: PDFs made with qpdf, surfaces, mutool draw references.
#pragma once

#include "fixtures.h"
#include "pdfhost/api/page_draw.h"
#include "pdfhost/api/plugin_api.h"
#include "platform/device_context.h"
#include "scratch_files.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qbrender {

using qbtestsupport::TempDir;

struct PageSpec {
    std::string mediaBox = "0 0 612 792";
    std::string cropBox; // empty: none
    int rotate = 0;
    std::string content;
};
void WritePdf(const std::string& path, const std::vector<PageSpec>& pages);

// A top-down RGB picture (what mutool draw writes and what we compare).
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};
// `mutool draw` of one page (1-based) at dpi; an empty picture when it fails.
Picture MutoolDraw(const std::string& pdf, int page, int dpi);

// A memory DC with a width x height surface whose bytes all hold `fill`.
struct Target {
    Target(int width, int height, uint8_t fill);
    ~Target();
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
    Picture picture() const; // top-down RGB copy of the surface
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HBITMAP previous = nullptr;
};

// The host's tables (page drawing among them) and opening through them.
using qbtest::Host;
using qbtest::HostTables;
using qbtest::Open;

// Largest per-channel difference between a pixel of `a` and the closest pixel of `b` within
// `radius` pixels, over all pixels of `a`.
int WorstNeighbourDifference(const Picture& a, const Picture& b, int radius);
// Pixels darker than white by more than `threshold` in any channel.
int InkPixels(const Picture& p, int threshold = 64);

} // namespace qbrender
