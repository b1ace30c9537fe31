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

void docSave(PDDoc doc, ASUns16 flags, ASPathName path, ASFileSys fileSys) {
    PDDocSaveParams params{
        sizeof(PDDocSaveParams), static_cast<ASUns16>(flags | kSaveFull), path, fileSys, 0, 0};
    SaveDocument(doc, params);
}

void docSaveWithParams(PDDoc doc, const PDDocSaveParams* params) {
    if (params == nullptr)
        Raise(err::kBadParameter);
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

const PDModelTable kTable = {
    &docOpen,
    &CreateDocument,
    &CloseDocument,
    &docSave,
    &docSaveWithParams,
    &PageCount,
    &AcquirePage,
    &ReleasePage,
    [](PDPage page) {
        PageState(page);
        return page->doc;
    },
    &PageNumber,
    &CreatePage,
    &InsertPages,
    &DeletePages,
    &MovePage,
    &GetRotate,
    &SetRotate,
    &GetCropBox,
    &SetCropBox,
    &GetMediaBox,
    &SetMediaBox,
    &NotifyContentsDidChange,
    &GetInfo,
    &SetInfo,
    [](ASBool unicode, const char* in, ASInt32 inLength, char* out, ASInt32 outSize) {
        return Translate([&] { return XlateToPdfText(unicode, in, inLength, out, outSize); });
    },
    [](const char* in, ASInt32 inLength, char* out, ASInt32 outSize) {
        return Translate([&] { return XlateToHost(in, inLength, out, outSize); });
    },
    &docGetSecurityData,
    &docAuthorize,
    [](PDDoc doc) { return OpenState(doc).permissions; },
    &docGetVersion,
    [](PDDoc doc) -> ASBool { return OpenState(doc).modified; },
    [](PDDoc doc, ASBool modified) { OpenState(doc).modified = modified; },
    [](PDDoc doc) { return &OpenState(doc).cosDoc; },
    [](PDPage page) { return PageState(page).wrap(page->page); },
};

} // namespace

void RegisterPDModelTable() {
    RegisterTable(kTable.kName, kTable.kVersion, &kTable);
}

} // namespace qbhost
