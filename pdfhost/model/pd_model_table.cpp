// The "PDModel" table: thin entries over the model's functions.
#include "core/tables.h"
#include "core/translate.h"
#include "model/document.h"
#include "model/info.h"
#include "model/page_attrs.h"
#include "model/pages.h"
#include "model/pdf_text.h"
#include "model/security.h"
#include "support/paths.h"

#include <cstdlib>

namespace qbhost {
namespace {

using namespace qbapi;

PDDoc docOpen(ASPathName path, ASFileSys fileSys, PDAuthProc, ASBool doRepair) {
    return OpenDocument(PathText(fileSys, path), doRepair);
}

// The writer goes through the whole tree: it is read (and, if need be, repaired) first.
void docSave(PDDoc doc, ASUns16 flags, ASPathName path, ASFileSys fileSys) {
    AllPages(OpenState(doc));
    PDDocSaveParams params{
        sizeof(PDDocSaveParams), static_cast<ASUns16>(flags | kSaveFull), path, fileSys, 0, 0};
    SaveDocument(doc, params);
}

void docSaveWithParams(PDDoc doc, const PDDocSaveParams* params) {
    if (params == nullptr)
        Raise(err::kBadParameter);
    AllPages(OpenState(doc));
    SaveDocument(doc, *params);
}

const StdSecurityData* docGetSecurityData(PDDoc doc) {
    DocState& state = OpenState(doc);
    return state.security ? &*state.security : nullptr;
}

ASInt32 docAuthorize(PDDoc doc, ASInt32, const char* password) {
    return Authorize(OpenState(doc), password);
}

void docGetVersion(PDDoc doc, ASInt16* major, ASInt16* minor) {
    DocState& state = OpenState(doc);
    std::string version = Translate([&] { return state.qpdf->getPDFVersion(); });
    char* end = nullptr;
    long ma = std::strtol(version.c_str(), &end, 10);
    long mi = (end && *end == '.') ? std::strtol(end + 1, nullptr, 10) : 0;
    if (major)
        *major = static_cast<ASInt16>(ma > 0 && ma < 100 ? ma : 1);
    if (minor)
        *minor = static_cast<ASInt16>(mi >= 0 && mi < 100 ? mi : 0);
}

constexpr auto kPageGetDoc = +[](PDPage page) {
    PageState(page);
    return page->doc;
};
constexpr auto kXlateToPDFText =
    +[](ASBool unicode, const char* in, ASInt32 inLength, char* out, ASInt32 outSize) {
        return XlateToPdfText(unicode, in, inLength, out, outSize);
    };
constexpr auto kXlateToHost = +[](const char* in, ASInt32 inLength, char* out, ASInt32 outSize) {
    return XlateToHost(in, inLength, out, outSize);
};
constexpr auto kDocGetPermissions = +[](PDDoc doc) { return OpenState(doc).permissions; };
constexpr auto kDocIsModified = +[](PDDoc doc) -> ASBool { return OpenState(doc).modified; };
// Setting the flag back would hide a change from the cache: the document is never reused.
constexpr auto kDocSetModified = +[](PDDoc doc, ASBool modified) {
    DocState& state = OpenState(doc);
    state.modified = modified;
    state.tainted = true;
};
constexpr auto kDocGetCosDoc = +[](PDDoc doc) {
    DocState& state = OpenState(doc);
    AllPages(state);      // the caller may walk or change the tree through it
    state.tainted = true; // new objects can be made in it
    return &state.cosDoc;
};
constexpr auto kPageGetCosObj = +[](PDPage page) { return PageState(page).wrap(page->page); };

PDModelTable pdModelTable() {
    PDModelTable t{};
    t.docOpen = Cancellable<&docOpen>::call;
    t.docCreate = Cancellable<&CreateDocument>::call;
    t.docClose = Guarded<&CloseDocument>::call;
    t.docSave = Cancellable<&docSave>::call;
    t.docSaveWithParams = Cancellable<&docSaveWithParams>::call;
    t.docGetNumPages = Guarded<&PageCount>::call;
    t.docAcquirePage = Cancellable<&AcquirePage>::call;
    t.pageRelease = Guarded<&ReleasePage>::call;
    t.pageGetDoc = Guarded<kPageGetDoc>::call;
    t.pageGetNumber = Guarded<&PageNumber>::call;
    t.docCreatePage = Cancellable<&CreatePage>::call;
    t.docInsertPages = Cancellable<&InsertPages>::call;
    t.docDeletePages = Guarded<&DeletePages>::call;
    t.docMovePage = Guarded<&MovePage>::call;
    t.pageGetRotate = Guarded<&GetRotate>::call;
    t.pageSetRotate = Guarded<&SetRotate>::call;
    t.pageGetCropBox = Guarded<&GetCropBox>::call;
    t.pageSetCropBox = Guarded<&SetCropBox>::call;
    t.pageGetMediaBox = Guarded<&GetMediaBox>::call;
    t.pageSetMediaBox = Guarded<&SetMediaBox>::call;
    t.pageNotifyContentsDidChange = Guarded<&NotifyContentsDidChange>::call;
    t.docGetInfo = Guarded<&GetInfo>::call;
    t.docSetInfo = Guarded<&SetInfo>::call;
    t.xlateToPDFText = Guarded<kXlateToPDFText>::call;
    t.xlateToHost = Guarded<kXlateToHost>::call;
    t.docGetSecurityData = Guarded<&docGetSecurityData>::call;
    t.docAuthorize = Guarded<&docAuthorize>::call;
    t.docGetPermissions = Guarded<kDocGetPermissions>::call;
    t.docGetVersion = Guarded<&docGetVersion>::call;
    t.docIsModified = Guarded<kDocIsModified>::call;
    t.docSetModified = Guarded<kDocSetModified>::call;
    t.docGetCosDoc = Guarded<kDocGetCosDoc>::call;
    t.pageGetCosObj = Guarded<kPageGetCosObj>::call;
    return t;
}

} // namespace

void RegisterPDModelTable() {
    static const PDModelTable table = pdModelTable();
    RegisterTable(PDModelTable::kName, PDModelTable::kVersion, &table);
}

} // namespace qbhost
