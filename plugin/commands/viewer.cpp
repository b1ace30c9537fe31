#include "commands/viewer.h"

#include "call/reply_block.h"
#include "channel/arguments.h"
#include "channel/call_channel.h"
#include "host/host_services.h"

#include "platform/window.h"

#include <string>
#include <sys/stat.h>

namespace qbsupport {
namespace {

using namespace qbapi;

// The application's window for MSG_DOC_OPENED; 2090 and 2091 replace it.
HWND gNotificationTarget = nullptr;

void setNotificationTarget(const ArgumentFields& fields) {
    gNotificationTarget = qb::HwndFromValue(static_cast<uint64_t>(fields.number(2)));
}

// The busy rule: while the viewer shows a dialog nothing is opened or written.
bool viewerBusy() {
    ASBool modal = false;
    guarded([&] { modal = Host().view->appIsModal(); });
    if (modal)
        SetCallError(qbprotocol::ERR_VIEWER_BUSY);
    return modal;
}

bool fileExists(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Opens path as a viewer document; a host error leaves its text in the reply.
bool openInViewer(const char* path, ReplyBlock reply, AVDoc& doc) {
    ErrorCode code = guarded([&] {
        HostPath hostPath(path);
        doc = Host().view->docOpenFromFile(hostPath.get(), nullptr, nullptr);
    });
    if (code == kErrNone)
        return true;
    WriteHostErrorText(code, reply.data);
    return false;
}

// Saves the viewer document's PDF with the viewer commands' save flags; a host error leaves its
// text in the reply.
bool saveViewerDocument(AVDoc doc, const char* output, ASInt16 minor, ReplyBlock reply) {
    ErrorCode code = guarded([&] {
        HostPath hostPath(output);
        PDDocSaveParams params{};
        params.size = sizeof params;
        params.saveFlags = kSaveFull | kSaveLinearized | kSaveBinaryOK | kSaveCollectGarbage;
        params.newPath = hostPath.get();
        params.major = 1;
        params.minor = minor;
        Host().model->docSaveWithParams(Host().view->docGetPDDoc(doc), &params);
    });
    if (code == kErrNone)
        return true;
    WriteHostErrorText(code, reply.data);
    return false;
}

bool closeViewerDocument(AVDoc doc) {
    return guarded([&] { Host().view->docClose(doc, true); }) == kErrNone;
}

// Saves, closes, and answers whether this save wrote the output: a file an earlier run left
// there is no success.
int32_t saveAndClose(AVDoc doc, const char* output, ASInt16 minor, ReplyBlock reply) {
    bool saved = saveViewerDocument(doc, output, minor, reply);
    if (!closeViewerDocument(doc))
        return 0;
    return saved && fileExists(output) ? 1 : 0;
}

void onDocDidOpen(AVDoc, ErrorCode error, void*);

ErrorCode registerDidOpen(bool on) {
    return guarded([&] {
        ASAtom name = Host().core->atomFromString(kDocDidOpenNotification);
        auto proc = reinterpret_cast<NotificationProc>(&onDocDidOpen);
        if (on)
            Host().view->registerNotification(name, Process().extension, proc, nullptr);
        else
            Host().view->unregisterNotification(name, Process().extension, proc, nullptr);
    });
}

// Fires once: for the first document the viewer opens after 2090 registered it.
void onDocDidOpen(AVDoc, ErrorCode error, void*) {
    qb::PostMessage(gNotificationTarget, qbprotocol::MSG_DOC_OPENED,
                    static_cast<qb::WPARAM>(static_cast<uint32_t>(error)), 0);
    (void)registerDidOpen(false);
}

struct CloseByPath {
    std::string wanted;
    bool closed = false;
};

std::string displayString(ASPathName path) {
    ASInt32 length = Host().support->pathDisplayString(nullptr, path, nullptr, 0);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
    length = Host().support->pathDisplayString(nullptr, path, &text[0],
                                               static_cast<ASInt32>(text.size()));
    text.resize(static_cast<std::size_t>(length > 0 ? length : 0));
    return text;
}

// Compares display strings byte for byte: a path differing only in letter case is another file.
ASBool closeIfSamePath(AVDoc doc, void* data) {
    auto* search = static_cast<CloseByPath*>(data);
    bool same = false;
    guarded([&] {
        HostPath path(HostPath::kAdopt, Host().view->docAcquireFilePath(doc));
        same = path.get() != nullptr && displayString(path.get()) == search->wanted;
    });
    if (!same)
        return true;
    search->closed = closeViewerDocument(doc);
    return false;
}

} // namespace

// 2053: a file converted through the viewer.
int32_t CmdConvertViaViewer(char* args, int32_t& argLength, ReplyBlock reply) {
    ArgumentFields fields(args, argLength);
    const char* input = fields.text(0);
    const char* output = fields.text(1);
    if (input[0] == '\0' || viewerBusy())
        return 0;
    AVDoc doc = nullptr;
    if (!openInViewer(input, reply, doc))
        return 0;
    if (doc == nullptr)
        guarded([&] { doc = Host().view->appGetActiveDoc(); });
    if (doc == nullptr)
        return 0;
    return saveAndClose(doc, output, 4, reply);
}

// 2054: the viewer's interactive operation on a file.
int32_t CmdViewerOperation(char* args, int32_t& argLength, ReplyBlock reply) {
    ArgumentFields fields(args, argLength);
    const char* path = fields.text(0);
    if (path[0] == '\0' || viewerBusy())
        return 0;
    AVDoc doc = nullptr;
    if (!openInViewer(path, reply, doc) || doc == nullptr)
        return 0;
    HWND mainWindow = Process().mainWindow;
    bool wasVisible = qb::IsWindowVisible(mainWindow);
    qb::ShowWindow(mainWindow, qb::SW_SHOW);
    guarded([&] { Host().view->docPrintInteractive(doc); });
    closeViewerDocument(doc);
    if (!wasVisible)
        qb::ShowWindow(mainWindow, qb::SW_HIDE);
    return 1;
}

// 2090: a file opened for the user.
int32_t CmdOpenForUser(char* args, int32_t& argLength, ReplyBlock reply) {
    ArgumentFields fields(args, argLength);
    setNotificationTarget(fields);
    const char* path = fields.text(0);
    if (path[0] == '\0' || viewerBusy())
        return 0;
    if (ErrorCode code = registerDidOpen(true); code != kErrNone) {
        WriteHostErrorText(code, reply.data);
        return 0;
    }
    AVDoc doc = nullptr;
    if (!openInViewer(path, reply, doc)) {
        (void)registerDidOpen(false);
        return 0;
    }
    return 1;
}

// 2091: the document the user has in front, saved and closed.
int32_t CmdSaveActive(char* args, int32_t& argLength, ReplyBlock reply) {
    ArgumentFields fields(args, argLength);
    setNotificationTarget(fields);
    if (fields.text(0)[0] == '\0' || viewerBusy())
        return 0;
    AVDoc doc = nullptr;
    guarded([&] { doc = Host().view->appGetActiveDoc(); });
    if (doc == nullptr)
        return 0;
    return saveAndClose(doc, fields.text(1), 3, reply);
}

// 1201: the viewer's document of a file closed.
int32_t CmdCloseViewerDocument(char* args, int32_t& argLength, ReplyBlock reply) {
    ArgumentFields fields(args, argLength);
    if (viewerBusy())
        return 0;
    ASInt32 count = 0;
    ErrorCode code = guarded([&] {
        count = Host().view->appGetNumDocs();
        if (count == 0)
            return;
        HostPath wanted(fields.text(0));
        CloseByPath search{displayString(wanted.get())};
        Host().view->appEnumDocs(&closeIfSamePath, &search);
    });
    if (code != kErrNone) {
        WriteHostErrorText(code, reply.data);
        return 0;
    }
    return count > 0 ? 1 : 0;
}

} // namespace qbsupport
