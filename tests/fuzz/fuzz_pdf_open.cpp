// PDF files opened as the host opens them (with repair), then the content of the first pages
// read and parsed as the page editor reads it.
#include "edit/content_parse.h"
#include "fuzz_input_file.h"
#include "model/document.h"

#include <qpdf/Pl_String.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <string>

namespace {

void ParsePageContent(QPDFObjectHandle page) {
    QPDFPageObjectHelper helper(page);
    std::string bytes;
    QPDFObjectHandle resources;
    try {
        if (!page.getKey("/Contents").isNull()) {
            Pl_String sink("page content", nullptr, bytes);
            helper.pipeContents(&sink);
        }
        resources = helper.getAttribute("/Resources", false);
    } catch (const std::exception&) {
        return; // damaged streams and objects are qpdf's to report; the host translates them
    }
    qbhost::edit::ParseContent(bytes, resources);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qbfuzz::InputFile file(data, size, ".pdf");
    qbapi::PDDoc doc = nullptr;
    try {
        doc = qbhost::OpenDocument(file.path(), true);
    } catch (const qbapi::HostError&) {
        return 0;
    }
    qbhost::DocState& state = qbhost::OpenState(doc);
    const std::vector<QPDFObjectHandle>& pages = qbhost::AllPages(state);
    for (std::size_t i = 0; i < std::min<std::size_t>(pages.size(), 3); ++i)
        ParsePageContent(pages[i]);
    qbhost::CloseDocument(doc);
    return 0;
}
