/*
 * Implements the host-test helpers: MakePdf writes page-numbered PDFs with qpdf, PdfOf builds a
 * raw PDF string from object bodies with a hand-computed xref, RunQpdf runs the qpdf tool in a
 * child process, and Open and Save go through the host's model and support tables. HostTables
 * registers the host tables once and keeps references to them; Open and Save call it first, so the
 * tables exist before any path is made. Each path made with pathFromPlatformPath is released on
 * both the normal and the exception route.
 */
#include "fixtures.h"

#include "core/tables.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace qbtest {

// Builds each page dictionary by hand and adds it as an indirect object; all pages share one font
// dictionary and one box array. With inherit set, the box and a rotation of 90 go only onto the
// /Pages root, so pages get them by inheritance.
void MakePdf(const std::string& path, const PdfSpec& layout) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle box =
        QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, layout.width, layout.height));
    QPDFObjectHandle font =
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < layout.pages; ++i) {
        std::string text = "BT /F1 24 Tf 72 700 Td (Page " + std::to_string(i + 1) + ") Tj ET";
        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        if (!layout.inherit)
            page.replaceKey("/MediaBox", box);
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, text));
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
        fonts.replaceKey("/F1", font);
        resources.replaceKey("/Font", fonts);
        page.replaceKey("/Resources", resources);
        pdf.addPage(pdf.makeIndirectObject(page), false);
    }
    if (layout.inherit) {
        QPDFObjectHandle pages = pdf.getRoot().getKey("/Pages");
        pages.replaceKey("/MediaBox", box);
        pages.replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
    }
    if (!layout.title.empty()) {
        QPDFObjectHandle info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        info.replaceKey("/Title", QPDFObjectHandle::newString(layout.title));
        pdf.getTrailer().replaceKey("/Info", info);
    }
    // A static ID keeps the trailer /ID the same on every write, object streams are off so each
    // object is written on its own, and forcePDFVersion puts the spec's version in the header.
    QPDFWriter writer(pdf, path.c_str());
    writer.setStaticID(true);
    writer.forcePDFVersion(layout.version);
    writer.setObjectStreamMode(qpdf_o_disable);
    writer.write();
}

// The child builds a NUL-terminated argv with "qpdf" as argv[0], sends stdout to /dev/null and
// execs qpdf from PATH, exiting with 127 if exec returns. The parent waits and returns the exit
// status, or -1 when the child did not exit normally, such as on a signal.
int RunQpdf(const std::vector<std::string>& args) {
    pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("qpdf"));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::execvp("qpdf", argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const Host& HostTables() {
    // The lambda runs on the first call only; a missing table throws runtime_error out of it, and
    // since a static whose initializer throws stays uninitialized, the next call runs the lambda
    // again.
    static const Host host = [] {
        qbhost::RegisterHostTables();
        const qbapi::CoreTable& core = qbhost::CoreTableInstance();
        auto support = qbapi::getTable<qbapi::AcroSupportTable>(core);
        auto model = qbapi::getTable<qbapi::PDModelTable>(core);
        auto cos = qbapi::getTable<qbapi::CosTable>(core);
        auto draw = qbapi::getTable<qbapi::PDModelDrawTable>(core);
        if (!support || !model || !cos || !draw)
            throw std::runtime_error("host tables missing");
        return Host{core, *support, *model, *cos, *draw};
    }();
    return host;
}

qbapi::PDDoc Open(const std::string& path) {
    const Host& h = HostTables();
    // The path is released whether docOpen returns or throws, and the exception is rethrown
    // unchanged.
    qbapi::ASPathName name = h.support.pathFromPlatformPath(nullptr, path.c_str());
    try {
        qbapi::PDDoc doc = h.model.docOpen(name, nullptr, nullptr, true);
        h.support.pathRelease(nullptr, name);
        return doc;
    } catch (...) {
        h.support.pathRelease(nullptr, name);
        throw;
    }
}

void Save(qbapi::PDDoc doc, qbapi::ASUns16 flags, const char* path, int major, int minor) {
    const Host& h = HostTables();
    // params starts with its own size and leaves its fourth field nullptr; major and minor are
    // narrowed to ASInt16. The name, made only when a path is given, is released after
    // docSaveWithParams on either outcome.
    qbapi::ASPathName name = path ? h.support.pathFromPlatformPath(nullptr, path) : nullptr;
    qbapi::PDDocSaveParams params{sizeof(params),
                                  flags,
                                  name,
                                  nullptr,
                                  static_cast<qbapi::ASInt16>(major),
                                  static_cast<qbapi::ASInt16>(minor)};
    try {
        h.model.docSaveWithParams(doc, &params);
    } catch (...) {
        if (name)
            h.support.pathRelease(nullptr, name);
        throw;
    }
    if (name)
        h.support.pathRelease(nullptr, name);
}

// Object numbers are positions plus one, and each offset is taken before its object is appended,
// so the xref row points at its "N 0 obj" line. With two bodies the table has 3 entries, the free
// object 0 and rows for objects 1 and 2, and /Size is 3.
std::string PdfOf(const std::vector<std::string>& bodies) {
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[32];
        // Each entry is a 10-digit zero-padded offset, a 5-digit generation and n, ended by space
        // and newline: 20 bytes per row.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    // startxref holds the offset of the xref keyword, recorded before the table was appended.
    pdf += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace qbtest
