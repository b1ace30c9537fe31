// The documents open in the viewer, in front of the user, and which one is active. Used on the
// UI thread only.
#pragma once

#include "pdfhost/api/acro_view.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct qbapi::AVDocRec {
    int number = 0;               // stable while open; how qbhost ctl names the document
    std::string path;             // the file it was opened from
    std::string title;            // what the viewer shows for it
    qbapi::PDDoc pdDoc = nullptr; // owned: closed with the viewer document
};

namespace qbhost {

struct PrintRecord {
    int number;
    std::string path;
    bool windowShown; // whether the main window was visible while the dialog ran
};

class ViewerDocuments {
public:
    ViewerDocuments() = default;
    ~ViewerDocuments();
    ViewerDocuments(const ViewerDocuments&) = delete;
    ViewerDocuments& operator=(const ViewerDocuments&) = delete;

    // Opens path as the active document: a PDF as it is, anything else converted into a new
    // PDF document. Raises the open's error; sends the did-open notification on success only.
    qbapi::AVDoc open(const std::string& path, const char* tempTitle);
    // False when doc is not one of ours.
    bool close(qbapi::AVDoc doc);
    bool activate(qbapi::AVDoc doc);
    qbapi::AVDoc active() const;
    // The active document first, then the others from the most recently active.
    std::vector<qbapi::AVDoc> inOrder() const;
    qbapi::AVDoc byNumber(int number) const;
    bool isOpen(qbapi::AVDoc doc) const;

    // The interactive operation has no dialog to show headless: it is recorded and logged.
    void recordPrint(qbapi::AVDoc doc);
    std::vector<PrintRecord> takePrints();

    // One line per document: number, active mark, title, path.
    std::string describe() const;

private:
    // Where doc stands in docs_; -1 when it is not ours.
    std::ptrdiff_t indexOf(qbapi::AVDoc doc) const;

    std::vector<std::unique_ptr<qbapi::AVDocRec>> docs_; // the active one last
    std::vector<PrintRecord> prints_;
    int nextNumber_ = 1;
};

// The process's viewer documents (created on first use).
ViewerDocuments& ViewerDocs();

} // namespace qbhost
