// The host's function tables as the plug-in imported them, the process-wide values received at
// start-up, and small wrappers every command uses: path and document owners, error texts.
#pragma once

#include "pdfhost/api/plugin_api.h"

#include <cstddef>

struct QbWindow;

namespace qbsupport {

struct HostTables {
    const qbapi::CoreTable* core = nullptr;
    const qbapi::AcroSupportTable* support = nullptr;
    const qbapi::CosTable* cos = nullptr;
    const qbapi::PDModelTable* model = nullptr;
    const qbapi::PDFEditWriteTable* editWrite = nullptr;
    const qbapi::PDFEditReadTable* editRead = nullptr;
    const qbapi::PDSysFontTable* sysFont = nullptr;
    const qbapi::PagePDEContentTable* pageContent = nullptr;
    const qbapi::AcroViewTable* view = nullptr;
    // Required at setup, never called.
    const qbapi::PDSWriteTable* pdsWrite = nullptr;
    const qbapi::PDSReadTable* pdsRead = nullptr;
    const qbapi::WinTable* win = nullptr;
    const qbapi::ASExtraTable* asExtra = nullptr;
    const qbapi::AcroViewSweetPeaTable* sweetPea = nullptr;
    const qbapi::PDMetadataTable* metadata = nullptr;
};

// Set once during start-up, read everywhere.
struct ProcessValues {
    QbWindow* mainWindow = nullptr;
    void* instance = nullptr;
    qbapi::ExtensionID extension = nullptr;
};

const HostTables& Host();
ProcessValues& Process();

// Asks the core for each named table once, at its exact version, in the fixed order. False at
// the first one missing; the tables stay unset then.
bool ImportHostTables(const qbapi::CoreTable* core);

constexpr std::size_t kHostErrorTextSize = 512;

// Writes the host's message text for `code` into out (at most `size` bytes, NUL included).
void WriteHostErrorText(qbapi::ErrorCode code, char* out, std::size_t size = kHostErrorTextSize);

// A host path from a platform path, released when the owner goes.
class HostPath {
public:
    // Raises the host's error when the path cannot be made.
    explicit HostPath(const char* platformPath);
    // Takes over a path the host handed out (nullptr allowed).
    static constexpr struct Adopt {
    } kAdopt{};
    HostPath(Adopt, qbapi::ASPathName path) : path_(path) {}
    ~HostPath();
    HostPath(const HostPath&) = delete;
    HostPath& operator=(const HostPath&) = delete;
    qbapi::ASPathName get() const { return path_; }

private:
    qbapi::ASPathName path_ = nullptr;
};

// An open document, closed without saving when the owner goes.
class OpenDocument {
public:
    OpenDocument() = default;
    explicit OpenDocument(qbapi::PDDoc doc) : doc_(doc) {}
    OpenDocument(OpenDocument&& other) noexcept : doc_(other.release()) {}
    OpenDocument& operator=(OpenDocument&& other) noexcept;
    ~OpenDocument() { Close(); }
    OpenDocument(const OpenDocument&) = delete;
    OpenDocument& operator=(const OpenDocument&) = delete;

    qbapi::PDDoc get() const { return doc_; }
    explicit operator bool() const { return doc_ != nullptr; }
    qbapi::PDDoc release();
    // Closing never raises: a host error while closing is dropped.
    void Close();

private:
    qbapi::PDDoc doc_ = nullptr;
};

// Opens path in the background (default file system, no password callback, repair allowed).
// Raises the host's error.
OpenDocument OpenInBackground(const char* platformPath);

} // namespace qbsupport
