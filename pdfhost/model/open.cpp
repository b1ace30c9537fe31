// Opening documents: files are opened here so that file errors get their own codes, then
// handed to qpdf, which repairs damaged cross-reference tables when asked to. A document read
// from a file goes back to the host's cache when it is closed as it was read (document_cache.h).
#include "core/translate.h"
#include "model/document.h"
#include "model/document_cache.h"
#include "model/page_descent.h"
#include "model/page_tree.h"
#include "model/pread_input.h"
#include "model/security.h"

#include "platform/handles.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qbhost {
namespace {

using namespace qbapi;

qb::UniqueFd openForReading(const std::string& path, qb::FileIdentity& identity) {
    qb::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        Raise(errno == ENOENT || errno == ENOTDIR ? err::kFileNotFound
              : errno == EACCES || errno == EPERM ? err::kPermissionDenied
                                                  : err::kFileOpenFailed);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        Raise(err::kFileOpenFailed);
    identity = qb::FileIdentity::Of(st);
    return fd;
}

std::unique_ptr<QPDF> newQpdf(bool repair) {
    auto qpdf = std::make_unique<QPDF>();
    qpdf->setSuppressWarnings(true);
    qpdf->setAttemptRecovery(repair);
    return qpdf;
}

// A caller's own state over a cached document.
std::shared_ptr<DocState> sessionOf(CachedDocument cached) {
    auto state = std::make_shared<DocState>();
    state->qpdf = std::move(cached.qpdf);
    state->path = std::move(cached.path);
    state->security = cached.security;
    state->permissions = cached.permissions;
    state->identity = cached.identity;
    state->repair = cached.repair;
    state->treeRead = cached.treeRead;
    state->pageCount = cached.pageCount;
    return state;
}

// A document held while its file changed would only take room until the next open drops it.
bool stillOnDisk(const DocState& state) {
    struct stat st {};
    return ::stat(state.path.c_str(), &st) == 0 && qb::FileIdentity::Of(st) == *state.identity;
}

// True for a document read from a file and handed back as it was read, with no page handle left.
// qpdf's warnings mean damage it worked around, possibly only when an object was first read: a
// later caller could see the file otherwise than a fresh open would, so such a file is not kept.
bool reusable(const std::shared_ptr<DocState>& state) {
    return state->identity && state->qpdf && !state->modified && !state->tainted &&
           !state->treeError && state.use_count() == 1 && !state->qpdf->anyWarnings() &&
           stillOnDisk(*state);
}

CachedDocument reclaim(DocState& state) {
    CachedDocument cached;
    cached.path = state.path;
    cached.identity = *state.identity;
    cached.repair = state.repair;
    cached.security = state.security;
    cached.permissions = state.permissions;
    cached.treeRead = state.treeRead;
    cached.pageCount = state.pageCount;
    std::size_t pages =
        state.treeRead ? state.qpdf->getAllPages().size() : state.pageCount.value_or(0);
    cached.cost = EstimatedCost(cached.identity, pages);
    cached.qpdf = std::move(state.qpdf);
    return cached;
}

} // namespace

PDDoc OpenDocument(const std::string& path, bool repair) {
    qb::FileIdentity identity;
    qb::UniqueFd fd;
    try {
        fd = openForReading(path, identity);
    } catch (const HostError&) {
        Documents().forget(path); // gone or unreadable: what was read from it is of no use
        throw;
    }
    if (std::optional<CachedDocument> cached = Documents().take(path, identity, repair))
        return new PDDocRec{sessionOf(std::move(*cached))};
    return Translate([&] {
        auto state = std::make_shared<DocState>();
        state->qpdf = newQpdf(repair);
        try {
            // qpdf owns (and closes) the file from here on.
            auto input = std::make_shared<PreadInputSource>(fd.get(), path);
            fd.release();
            state->qpdf->processInputSource(input);
        } catch (const QPDFExc& e) {
            // qpdf may report a file it cannot make sense of as anything but damaged.
            Raise(e.getErrorCode() == qpdf_e_password      ? err::kNeedPassword
                  : e.getErrorCode() == qpdf_e_unsupported ? err::kUnsupportedSecurity
                                                           : err::kNotPdf);
        } catch (const std::exception&) {
            Raise(err::kNotPdf);
        }
        state->repair = repair;
        // A tree that does not check out at its root is read whole now, so that its damage fails
        // the open as it always has; a sound one is read as far as callers ask.
        state->pageCount = CountByDescent(*state->qpdf);
        if (!state->pageCount)
            AllPages(*state);
        try {
            ReadSecurity(*state);
        } catch (const HostError&) {
            throw;
        } catch (const std::exception&) {
            Raise(err::kNotPdf);
        }
        state->path = path;
        state->identity = identity;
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
            state->treeRead = true;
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
        state->treeRead = true;
        state->modified = true;
        return new PDDocRec{std::move(state)};
    });
}

void CloseDocument(PDDoc doc) {
    if (doc == nullptr)
        Raise(err::kBadParameter);
    doc->state->closed = true;
    doc->state->cosObjects.clear();
    if (reusable(doc->state)) {
        try {
            Documents().put(reclaim(*doc->state));
        } catch (const std::exception&) {
            // Not kept, then: it closes below as any other.
        }
    }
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

CosObj DocState::wrap(QPDFObjectHandle object) {
    AllPages(*this);
    tainted = true; // the caller may write through it
    if (object.isNull())
        return nullptr;
    cosObjects.push_back(CosObjRec{this, std::move(object)});
    return &cosObjects.back();
}

} // namespace qbhost
