/*
 * Keeps the imported host tables and the process-wide values in file-scope globals reached through
 * Host() and Process(), and wraps a few host calls: bounded error texts, a path owner and a
 * document owner. ImportHostTables fills a local copy and assigns the global only when every table
 * was found, so a failed import leaves the earlier tables untouched.
 */
#include "host/host_services.h"

#include <cstring>

namespace qbsupport {
namespace {

using namespace qbapi;

HostTables gTables;
ProcessValues gProcess;

// The slot is written even when the lookup gives null; a false result stops the && chain at the
// first missing table.
template <class TableT> bool Import(const CoreTable* core, const TableT*& slot) {
    slot = static_cast<const TableT*>(
        core->getTable(core->atomFromString(TableT::kName), TableT::kVersion));
    return slot != nullptr;
}

} // namespace

const HostTables& Host() {
    return gTables;
}

ProcessValues& Process() {
    return gProcess;
}

bool ImportHostTables(const CoreTable* core) {
    HostTables t;
    t.core = core;
    // The order is the one the host expects plug-ins to ask in.
    bool ok = Import(core, t.support) && Import(core, t.cos) && Import(core, t.model) &&
              Import(core, t.editWrite) && Import(core, t.editRead) && Import(core, t.sysFont) &&
              Import(core, t.pageContent) && Import(core, t.view) && Import(core, t.pdsWrite) &&
              Import(core, t.pdsRead) && Import(core, t.win) && Import(core, t.asExtra) &&
              Import(core, t.sweetPea) && Import(core, t.metadata);
    if (!ok)
        return false;
    gTables = t;
    return true;
}

void WriteHostErrorText(ErrorCode code, char* out, std::size_t size) {
    if (out == nullptr || size == 0)
        return;
    // The host gets at most kHostErrorTextSize bytes: size 1000 gives limit 512, size 8 gives 8.
    std::size_t limit = size < kHostErrorTextSize ? size : kHostErrorTextSize;
    out[0] = '\0';
    ErrorCode ignored =
        guarded([&] { Host().support->getErrorString(code, out, static_cast<ASInt32>(limit)); });
    (void)ignored;
    // Terminates again in case the host filled all limit bytes.
    out[limit - 1] = '\0';
}

HostPath::HostPath(const char* platformPath) {
    // A null platform path is passed on as an empty string.
    path_ = Host().support->pathFromPlatformPath(nullptr, platformPath ? platformPath : "");
}

HostPath::~HostPath() {
    if (path_ != nullptr)
        guarded([&] { Host().support->pathRelease(nullptr, path_); });
}

OpenDocument& OpenDocument::operator=(OpenDocument&& other) noexcept {
    if (this != &other) {
        Close();
        doc_ = other.release();
    }
    return *this;
}

PDDoc OpenDocument::release() {
    PDDoc doc = doc_;
    doc_ = nullptr;
    return doc;
}

void OpenDocument::Close() {
    if (doc_ != nullptr) {
        PDDoc doc = release();
        guarded([&] { Host().model->docClose(doc); });
    }
}

OpenDocument OpenInBackground(const char* platformPath) {
    HostPath path(platformPath);
    return OpenDocument(Host().model->docOpen(path.get(), nullptr, nullptr, true));
}

} // namespace qbsupport
