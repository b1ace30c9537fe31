// Page content streams: parsed into a content list, written back, and the written bytes parsed
// again (what the page editor does to every page it touches).
#include "edit/content_parse.h"
#include "edit/content_write.h"

#include <string>

namespace {

class PlainNames : public qbhost::edit::ResourceNamer {
public:
    std::string nameFor(const char*, QPDFObjectHandle) override { return "R"; }
};

QPDFObjectHandle Resources() {
    static QPDFObjectHandle resources = QPDFObjectHandle::parse(
        "<< /XObject << /Im1 << /Subtype /Image >> /Fm1 << /Subtype /Form >> >> >>");
    return resources;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qbhost::edit;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The parser never fails on odd content, so any exception escaping here is a finding.
    ContentPtr list = ParseContent(bytes, Resources());
    PlainNames names;
    std::string written;
    WriteList(*list, written, names);
    ContentPtr again = ParseContent(written, Resources());
    std::string rewritten;
    WriteList(*again, rewritten, names);
    return 0;
}
