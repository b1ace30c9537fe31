// "PDModel": documents, pages, information entries, security and saving.
#pragma once

#include "pdfhost/api/types.h"

namespace qbapi {

// Save flags.
constexpr ASUns16 kSaveFull = 0x01;
constexpr ASUns16 kSaveCopy = 0x02; // write the file but keep the document's own path
constexpr ASUns16 kSaveLinearized = 0x04;
constexpr ASUns16 kSaveBinaryOK = 0x10;
constexpr ASUns16 kSaveCollectGarbage = 0x20;

struct PDDocSaveParams {
    ASUns32 size; // sizeof(PDDocSaveParams)
    ASUns16 saveFlags;
    ASPathName newPath; // nullptr: the document's own path
    ASFileSys fileSys;  // nullptr: the default
    ASInt16 major;      // PDF version to write; 0 keeps the document's
    ASInt16 minor;
};

// Insert-pages options.
constexpr ASUns16 kInsertBookmarks = 0x01;
constexpr ASUns16 kInsertThreads = 0x02;
constexpr ASUns16 kInsertAll = 0x03;

// Page positions for create/insert/move: insert after this zero-based page; kBeforeFirstPage
// inserts at the front, kLastPage after the last page.
constexpr ASInt32 kBeforeFirstPage = -1;
constexpr ASInt32 kLastPage = -2;

// Permission bits.
constexpr ASInt32 kPermOpen = 0x01;
constexpr ASInt32 kPermSecure = 0x02;
constexpr ASInt32 kPermPrint = 0x04;
constexpr ASInt32 kPermEdit = 0x08;
constexpr ASInt32 kPermCopy = 0x10;
constexpr ASInt32 kPermEditNotes = 0x20;
constexpr ASInt32 kPermSaveAs = 0x40;
constexpr ASInt32 kPermAll = 0xFF;

// Security data of the standard handler.
struct StdSecurityData {
    ASUns32 size;
    ASBool hasUserPassword;
    ASBool hasOwnerPassword;
    ASInt32 revision;      // the handler's revision (R)
    ASInt32 keyLengthBits; // 40 .. 256
    ASBool usesAes;
};

// Optional password prompt of docOpen; nullptr never prompts.
using PDAuthProc = ASBool (*)(PDDoc doc);

struct PDModelTable {
    static constexpr const char* kName = "PDModel";
    static constexpr ASUns32 kVersion = 0x50000;

    // Opens with the empty password. Raises kNeedPassword when a user password is needed,
    // kNotPdf when the file is not a PDF or is damaged beyond repair (repair tried when
    // doRepair), kFileNotFound / kFileOpenFailed / kPermissionDenied for file trouble.
    PDDoc (*docOpen)(ASPathName path, ASFileSys fileSys, PDAuthProc authProc, ASBool doRepair);
    PDDoc (*docCreate)();
    void (*docClose)(PDDoc doc);
    // A full save to path (nullptr: the document's own path).
    void (*docSave)(PDDoc doc, ASUns16 saveFlags, ASPathName path, ASFileSys fileSys);
    void (*docSaveWithParams)(PDDoc doc, const PDDocSaveParams* params);

    ASInt32 (*docGetNumPages)(PDDoc doc);
    PDPage (*docAcquirePage)(PDDoc doc, ASInt32 pageIndex);
    void (*pageRelease)(PDPage page);
    PDDoc (*pageGetDoc)(PDPage page);
    ASInt32 (*pageGetNumber)(PDPage page);
    // Creates an empty page after afterPage with the given media box; the caller releases it.
    PDPage (*docCreatePage)(PDDoc doc, ASInt32 afterPage, ASFixedRect mediaBox);
    void (*docInsertPages)(PDDoc doc, ASInt32 afterPage, PDDoc source, ASInt32 firstPage,
                           ASInt32 pageCount, ASUns16 insertFlags);
    void (*docDeletePages)(PDDoc doc, ASInt32 firstPage, ASInt32 lastPage);
    void (*docMovePage)(PDDoc doc, ASInt32 afterPage, ASInt32 pageToMove);

    // Rotation in degrees (0, 90, 180, 270), clockwise as shown.
    ASInt32 (*pageGetRotate)(PDPage page);
    void (*pageSetRotate)(PDPage page, ASInt32 degrees);
    // The crop box defaults to the media box; inherited boxes are honoured.
    void (*pageGetCropBox)(PDPage page, ASFixedRect* box);
    void (*pageSetCropBox)(PDPage page, ASFixedRect box);
    void (*pageGetMediaBox)(PDPage page, ASFixedRect* box);
    void (*pageSetMediaBox)(PDPage page, ASFixedRect box);
    void (*pageNotifyContentsDidChange)(PDPage page);

    // Information entries as stored (PDF text bytes). Copies up to bufferSize bytes into buffer
    // and returns the number copied; with buffer nullptr returns the entry's full length.
    // 0 when the entry is absent.
    ASInt32 (*docGetInfo)(PDDoc doc, const char* key, char* buffer, ASInt32 bufferSize);
    void (*docSetInfo)(PDDoc doc, const char* key, const char* value, ASInt32 length);

    // Host code page text -> PDF text: UTF-16BE with BOM when unicode, else PDFDocEncoding
    // (falling back to UTF-16BE when a character has no PDFDocEncoding code). Writes at most
    // outSize bytes, never a split character, and returns the number written.
    ASInt32 (*xlateToPDFText)(ASBool unicode, const char* in, ASInt32 inLength, char* out,
                              ASInt32 outSize);
    // PDF text (either form, told apart by the BOM) -> host code page, same bounds. Characters
    // the host code page lacks become '?'.
    ASInt32 (*xlateToHost)(const char* in, ASInt32 inLength, char* out, ASInt32 outSize);

    // nullptr when the document is not encrypted; owned by the document.
    const StdSecurityData* (*docGetSecurityData)(PDDoc doc);
    // The permissions that password grants (all bits for an unencrypted document).
    ASInt32 (*docAuthorize)(PDDoc doc, ASInt32 permsWanted, const char* password);
    ASInt32 (*docGetPermissions)(PDDoc doc);

    void (*docGetVersion)(PDDoc doc, ASInt16* major, ASInt16* minor);
    ASBool (*docIsModified)(PDDoc doc);
    void (*docSetModified)(PDDoc doc, ASBool modified);
    CosDoc (*docGetCosDoc)(PDDoc doc);
    CosObj (*pageGetCosObj)(PDPage page);
};

} // namespace qbapi
