/*
 * Keeps the viewer's open documents as an owned list whose last element is the active one. Opening
 * hands a PDF straight to the document open and first converts anything else to PDF bytes; it then
 * appends and numbers a record, tells the observer, and runs the did-open handlers. Closing
 * removes the record and closes its PDF document. Activation moves a record to the back, and
 * inOrder reverses the list so callers see the active document first. Print requests collect as
 * records until takePrints hands them over.
 */
#include "ui/viewer_documents.h"

#include "core/atoms.h"
#include "core/error_text.h"
#include "model/document.h"
#include "render/document_convert.h"
#include "ui/viewer_observer.h"
#include "ui/viewer_state.h"

#include "platform/window.h"

#include <algorithm>
#include <fstream>

namespace qbhost {
namespace {

using namespace qbapi;

// Where the file header may sit: readers accept leading junk before "%PDF-".
constexpr std::size_t kHeaderWindow = 1024;

// Reads at most kHeaderWindow bytes and trims head to what was actually read. A file with "%PDF-"
// at byte 900 counts as PDF; one with it at byte 1100 does not.
bool looksLikePdf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(kHeaderWindow, '\0');
    in.read(&head[0], static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head.find("%PDF-") != std::string::npos;
}

// A file that cannot be read at all goes to the PDF open, which names the file error.
bool readable(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in.good();
}

// Readability is checked first because looksLikePdf answers false for an unreadable file, which
// would otherwise send it to conversion.
PDDoc openAsPdf(const std::string& path) {
    if (!readable(path) || looksLikePdf(path))
        return OpenDocument(path, true);
    return OpenDocumentFromBytes(ConvertToPdfBytes(path));
}

// Only '/' separates: "dir/a.pdf" gives "a.pdf", and a path without a slash is returned whole.
std::string fileName(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void notifyDidOpen(AVDoc doc) {
    ASAtom name = AtomFromString(kDocDidOpenNotification);
    // A handler may unregister itself (or others) while it runs.
    std::vector<Notification> targets;
    for (const Notification& n : Viewer().notifications())
        if (n.name == name)
            targets.push_back(n);
    for (const Notification& n : targets) {
        try {
            // Handlers are stored under the generic NotificationProc type and are called here with
            // the did-open signature. Every successful open reports kErrNone.
            reinterpret_cast<AVDocDidOpenProc>(n.proc)(doc, kErrNone, n.clientData);
        } catch (...) {
            // A plug-in's handler must not undo the open.
        }
    }
}

} // namespace

// Closes each PDF document still open when the process-wide object is destroyed; the records
// themselves go with docs_.
ViewerDocuments::~ViewerDocuments() {
    for (auto& doc : docs_)
        CloseDocument(doc->pdDoc);
}

AVDoc ViewerDocuments::open(const std::string& path, const char* tempTitle) {
    // This runs first, so when the open or the conversion raises, no record is created and no
    // number is used.
    PDDoc pdDoc = openAsPdf(path);
    auto doc = std::make_unique<AVDocRec>();
    // Numbers are never reused: after documents 1 and 2 are opened and 2 is closed, the next open
    // gets 3.
    doc->number = nextNumber_++;
    doc->path = path;
    // An empty tempTitle counts as none, and the file name is used instead.
    doc->title = tempTitle && *tempTitle ? tempTitle : fileName(path);
    doc->pdDoc = pdDoc;
    docs_.push_back(std::move(doc));
    AVDoc opened = docs_.back().get();
    HostLog("viewer: opened " + path + " as document " + std::to_string(opened->number));
    Viewer().changed();
    // Runs after changed(), so the observer already lists the document when the handlers run.
    notifyDidOpen(opened);
    return opened;
}

bool ViewerDocuments::close(AVDoc doc) {
    std::ptrdiff_t at = indexOf(doc);
    if (at < 0)
        return false;
    auto found = docs_.begin() + at;
    // The record is moved out before erasing so its number and path stay readable for the log
    // line, and its PDF document is closed after the list no longer holds it.
    std::unique_ptr<AVDocRec> closing = std::move(*found);
    docs_.erase(found);
    HostLog("viewer: closed document " + std::to_string(closing->number) + " (" + closing->path +
            ")");
    CloseDocument(closing->pdDoc);
    Viewer().changed();
    return true;
}

bool ViewerDocuments::activate(AVDoc doc) {
    std::ptrdiff_t at = indexOf(doc);
    if (at < 0)
        return false;
    auto found = docs_.begin() + at;
    // Moves doc to the back and keeps the order of the others: with A,B,C,D and doc B, the list
    // becomes A,C,D,B.
    std::rotate(found, found + 1, docs_.end());
    Viewer().changed();
    return true;
}

AVDoc ViewerDocuments::active() const {
    return docs_.empty() ? nullptr : docs_.back().get();
}

std::vector<AVDoc> ViewerDocuments::inOrder() const {
    std::vector<AVDoc> order;
    // Walks from the back: with docs_ holding A,B,C, where C is active, the result is C,B,A.
    for (auto it = docs_.rbegin(); it != docs_.rend(); ++it)
        order.push_back(it->get());
    return order;
}

AVDoc ViewerDocuments::byNumber(int number) const {
    for (const auto& doc : docs_)
        if (doc->number == number)
            return doc.get();
    return nullptr;
}

bool ViewerDocuments::isOpen(AVDoc doc) const {
    return doc != nullptr && indexOf(doc) >= 0;
}

std::ptrdiff_t ViewerDocuments::indexOf(AVDoc doc) const {
    auto found = std::find_if(docs_.begin(), docs_.end(),
                              [&](const std::unique_ptr<AVDocRec>& d) { return d.get() == doc; });
    return found == docs_.end() ? -1 : found - docs_.begin();
}

void ViewerDocuments::recordPrint(AVDoc doc) {
    // The window's visibility is sampled before the observer's dialog runs.
    prints_.push_back(
        PrintRecord{doc->number, doc->path, qb::IsWindowVisible(Viewer().mainWindow)});
    HostLog("viewer: print dialog for document " + std::to_string(doc->number) + " (" + doc->path +
            ")");
    if (Viewer().observer)
        Viewer().observer->printDialog(doc);
}

std::vector<PrintRecord> ViewerDocuments::takePrints() {
    std::vector<PrintRecord> taken;
    // Swapping leaves prints_ empty, so each record is handed out exactly once.
    taken.swap(prints_);
    return taken;
}

std::string ViewerDocuments::describe() const {
    std::string text;
    for (AVDoc doc : inOrder())
        text += std::to_string(doc->number) + "\t" + (doc == active() ? "active" : "-") + "\t" +
                doc->title + "\t" + doc->path + "\n";
    return text;
}

ViewerDocuments& ViewerDocs() {
    static ViewerDocuments docs;
    return docs;
}

} // namespace qbhost
