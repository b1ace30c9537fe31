// What stands behind the PDDoc, PDPage, CosDoc and CosObj handles.
#pragma once

#include "pdfhost/api/cos.h"
#include "pdfhost/api/errors.h"
#include "pdfhost/api/pd_model.h"
#include "platform/file_identity.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace qbhost {
struct DocState;
}

struct qbapi::CosDocRec {
    qbhost::DocState* state;
};

struct qbapi::CosObjRec {
    qbhost::DocState* state;
    QPDFObjectHandle object;
};

namespace qbhost {

// One caller's open document. Pages hold it through a shared_ptr, so that a page released after
// its document was closed does no harm. A document read from a file may have been read by an
// earlier caller: on close it goes back to the host's cache unless it was changed, or could have
// been (tainted), so that the next caller gets it exactly as the file reads.
struct DocState {
    // The file's bytes when it was read from memory; qpdf reads them until it goes.
    std::string memory;
    std::unique_ptr<QPDF> qpdf;
    std::string path;                         // empty for a created document
    std::optional<qb::FileIdentity> identity; // of the file when it was read
    bool repair = false;                      // opened with repair allowed
    bool modified = false;
    // Set when the caller had the means to change the document (a Cos handle, its Cos document, its
    // content, a save, a modified flag set back) or the host changed it for a reading.
    bool tainted = false;
    bool closed = false;
    std::optional<qbapi::StdSecurityData> security;
    qbapi::ASInt32 permissions = qbapi::kPermAll; // granted to the empty password
    // The page tree is read whole when a caller first needs the list of pages (AllPages); until
    // then the count and single pages come by descent from its root (page_descent.h).
    bool treeRead = false;
    std::optional<std::size_t> pageCount;      // by descent, while the tree is unread
    std::optional<qbapi::ErrorCode> treeError; // why reading the whole tree failed
    qbapi::CosDocRec cosDoc{this};
    // Cos handles given out for this document; they live until it closes.
    std::deque<qbapi::CosObjRec> cosObjects;

    // The caller may walk or change the tree through the handle: it is read whole first.
    qbapi::CosObj wrap(QPDFObjectHandle object);
};

} // namespace qbhost

struct qbapi::PDDocRec {
    std::shared_ptr<qbhost::DocState> state;
};

struct qbapi::PDPageRec {
    std::shared_ptr<qbhost::DocState> state;
    qbapi::PDDoc doc;
    QPDFObjectHandle page;
    qbapi::ASInt32 index = -1; // where it was acquired; its number while the tree is unread
};

namespace qbhost {

// The open state of doc; raises kBadParameter for null, kDocClosed after close.
DocState& OpenState(qbapi::PDDoc doc);
DocState& PageState(qbapi::PDPage page);

// Pages (page_lookup.cpp). All pages in order, the whole tree read on first use (qpdf caches the
// list); a tree that cannot be read raises what opening the file raised before (kBadPageTree), on
// this and every later call.
const std::vector<QPDFObjectHandle>& AllPages(DocState& state);
// The page count, and the page at an index (kPageOutOfRange unless 0 <= index < count): by descent
// while it serves, else from AllPages.
std::size_t PageTotal(DocState& state);
QPDFObjectHandle PageAt(DocState& state, qbapi::ASInt32 index);

// Opening and creating (open.cpp).
qbapi::PDDoc OpenDocument(const std::string& path, bool repair);
qbapi::PDDoc CreateDocument();
// A new, unsaved document (no path) from a whole PDF file in memory.
qbapi::PDDoc OpenDocumentFromBytes(std::string bytes);
void CloseDocument(qbapi::PDDoc doc);

// Saving (save.cpp).
void SaveDocument(qbapi::PDDoc doc, const qbapi::PDDocSaveParams& params);

} // namespace qbhost
