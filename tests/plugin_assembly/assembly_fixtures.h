// Small PDFs whose pages tell which file and page they are, and readers of what the assembly
// commands made of them: labels, rotations, sizes, rendered corners, bookmarks and threads.
#pragma once

#include "testkit/testkit.h"

#include <string>
#include <utility>
#include <vector>

namespace qbassembly {

struct Source {
    Source(std::string label_, int pages_, std::string version_ = "1.4",
           qbkit::InfoEntries info_ = {}, bool outlines_ = false, bool threads_ = false)
        : label(std::move(label_)), pages(pages_), version(std::move(version_)),
          info(std::move(info_)), outlines(outlines_), threads(threads_) {}
    std::string label; // page k (from 1) shows the text "<label>-<k>"
    int pages;
    std::string version;
    qbkit::InfoEntries info;
    bool outlines; // a top-level bookmark per page, titled like its label
    bool threads;  // one article thread through every page
};

// 200 x 300 point pages with the label in the middle and a black square in the top-left corner.
void MakeSource(const std::string& path, const Source& source);

// The label on each page, from pdftotext.
std::vector<std::string> Labels(const std::string& path);

// Per page: its /Rotate and its media box width and height (qpdf's reading).
struct PageFacts {
    int rotate = 0;
    double width = 0, height = 0;
    bool blankMarker = false; // the content holds the blank-page marker
};
std::vector<PageFacts> Pages(const std::string& path);

// Where the dark corner square shows when mutool draws the page: "TL", "TR", "BR", "BL", or
// "" when no corner is dark.
std::string DarkCorner(const std::string& path, int page);

// pdfinfo's value for a key ("PDF version", "Title", ...); empty when it lists none.
std::string PdfInfo(const std::string& path, const std::string& key);

// True when qpdf --check finds no fault.
bool QpdfChecks(const std::string& path);

// Bookmark titles with the index of the page their destination names (-1: a page that is not
// in the page tree), and the page index of every bead of every thread.
std::vector<std::pair<std::string, int>> Bookmarks(const std::string& path);
std::vector<int> ThreadBeadPages(const std::string& path);

} // namespace qbassembly
