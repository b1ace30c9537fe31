// Opening documents: files are opened here so that file errors get their own codes, then
// handed to qpdf, which repairs damaged cross-reference tables when asked to.
#include "core/translate.h"
#include "model/document.h"
#include "model/page_tree.h"
#include "model/security.h"

#include "platform/file_io.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qbhost {
namespace {

using namespace qbapi;

FILE* openForReading(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Raise(errno == ENOENT || errno == ENOTDIR ? err::kFileNotFound
              : errno == EACCES || errno == EPERM ? err::kPermissionDenied
                                                  : err::kFileOpenFailed);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        Raise(err::kFileOpenFailed);
    }
    FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
        Raise(err::kFileOpenFailed);
    }
    return file;
}

std::unique_ptr<QPDF> newQpdf(bool repair) {
    auto qpdf = std::make_unique<QPDF>();
    qpdf->setSuppressWarnings(true);
    qpdf->setAttemptRecovery(repair);
    return qpdf;
}

} // namespace

PDDoc OpenDocument(const std::string& path, bool repair) {
    qb::StdioFile file(openForReading(path));
    return Translate([&] {
        auto state = std::make_shared<DocState>();
        state->qpdf = newQpdf(repair);
        try {
            // qpdf owns (and closes) the file from here on.
            state->qpdf->processFile(path.c_str(), file.release(), true, "");
        } catch (const QPDFExc& e) {
            // qpdf may report a file it cannot make sense of as anything but damaged.
            Raise(e.getErrorCode() == qpdf_e_password      ? err::kNeedPassword
                  : e.getErrorCode() == qpdf_e_unsupported ? err::kUnsupportedSecurity
                                                           : err::kNotPdf);
        } catch (const std::exception&) {
            Raise(err::kNotPdf);
        }
        try {
            // Reading the page tree now makes a damaged tree fail at open, not later.
            ReadPageTree(*state, repair);
        } catch (const HostError&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            Raise(err::kBadPageTree);
        }
        try {
            ReadSecurity(*state);
        } catch (const HostError&) {
            throw;
        } catch (const std::exception&) {
            Raise(err::kNotPdf);
        }
        state->path = path;
        return new PDDocRec{std::move(state)};
    });
}

PDDoc OpenDocumentFromBytes(std::string bytes) {
    return Translate([&] {
        auto state = std::make_shared<DocState>();
        state->qpdf = newQpdf(true);
        state->memory = std::move(bytes);
        try {
            state->qpdf->processMemoryFile("converted document", state->memory.data(),
                                           state->memory.size());
            ReadPageTree(*state, true);
        } catch (const HostError&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            Raise(err::kNotPdf);
        }
        state->modified = true;
        return new PDDocRec{std::move(state)};
    });
}

PDDoc CreateDocument() {
    return Translate([] {
        auto state = std::make_shared<DocState>();
        state->qpdf = newQpdf(true);
        state->qpdf->emptyPDF();
        state->modified = true;
        return new PDDocRec{std::move(state)};
    });
}

void CloseDocument(PDDoc doc) {
    if (doc == nullptr)
        Raise(err::kBadParameter);
    doc->state->closed = true;
    doc->state->cosObjects.clear();
    delete doc;
}

DocState& OpenState(PDDoc doc) {
    if (doc == nullptr || doc->state == nullptr)
        Raise(err::kBadParameter);
    if (doc->state->closed)
        Raise(err::kDocClosed);
    return *doc->state;
}

DocState& PageState(PDPage page) {
    if (page == nullptr || page->state == nullptr)
        Raise(err::kBadParameter);
    if (page->state->closed)
        Raise(err::kDocClosed);
    return *page->state;
}

const std::vector<QPDFObjectHandle>& AllPages(DocState& state) {
    return state.qpdf->getAllPages();
}

QPDFObjectHandle PageAt(DocState& state, ASInt32 index) {
    const auto& pages = AllPages(state);
    if (index < 0 || static_cast<std::size_t>(index) >= pages.size())
        Raise(err::kPageOutOfRange);
    return pages[static_cast<std::size_t>(index)];
}

CosObj DocState::wrap(QPDFObjectHandle object) {
    if (object.isNull())
        return nullptr;
    cosObjects.push_back(CosObjRec{this, std::move(object)});
    return &cosObjects.back();
}

} // namespace qbhost
