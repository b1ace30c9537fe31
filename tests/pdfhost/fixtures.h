// Helpers for host tests: a scratch folder, PDFs made with qpdf, and the host's tables.
#pragma once

#include "pdfhost/api/page_draw.h"
#include "pdfhost/api/plugin_api.h"
#include "scratch_files.h"

#include <string>
#include <vector>

namespace qbtest {

using qbtestsupport::TempDir;

struct PdfSpec {
    int pages = 1;
    double width = 612, height = 792;
    std::string title;    // raw PDF string bytes; empty: no /Info
    bool inherit = false; // MediaBox and Rotate 90 on the page tree instead of the pages
    std::string version = "1.4";
};
inline PdfSpec Pages(int pages, double width = 612, double height = 792) {
    PdfSpec layout;
    layout.pages = pages;
    layout.width = width;
    layout.height = height;
    return layout;
}
// Writes a small valid PDF; each page shows its number in its content.
void MakePdf(const std::string& path, const PdfSpec& layout = {});
// A PDF whose object n is bodies[n - 1] (object 1 the catalog), with a correct xref table.
std::string PdfOf(const std::vector<std::string>& bodies);
// Runs the qpdf command-line tool with these arguments; returns its exit status.
int RunQpdf(const std::vector<std::string>& args);
using qbtestsupport::ReadFile;
using qbtestsupport::WriteFile;

// The host's tables, registered once.
struct Host {
    const qbapi::CoreTable& core;
    const qbapi::AcroSupportTable& support;
    const qbapi::PDModelTable& model;
    const qbapi::CosTable& cos;
    const qbapi::PDModelDrawTable& draw;
};
const Host& HostTables();

// Opens path through the tables (repair on); raises HostError like the host.
qbapi::PDDoc Open(const std::string& path);
// Saves with flags and version through docSaveWithParams to path (nullptr: own path).
void Save(qbapi::PDDoc doc, qbapi::ASUns16 flags, const char* path = nullptr, int major = 0,
          int minor = 0);
// The error code an operation raised, 0 when it ran through.
template <class F> qbapi::ErrorCode CodeOf(F&& f) {
    return qbapi::guarded(f);
}

} // namespace qbtest
