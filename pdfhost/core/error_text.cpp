/*
 * Maps host error codes to message texts in English and Japanese, picks one by the user's
 * language, and can convert it into a caller's buffer in the host code page. Raise stores the code
 * in a per-thread slot before throwing it as HostError. CurrentErrorCode therefore reports the
 * last code raised on the calling thread, even after that exception has been caught.
 */
#include "core/error_text.h"

#include "platform/code_page.h"
#include "platform/string_resources.h"

#include <cstring>

namespace qbhost {
namespace {

using namespace qbapi;

struct ErrorText {
    ErrorCode code;
    const char* english;
    const char* japanese;
};

// find searches this table linearly, so a code listed twice yields its first entry, and a code
// that is not listed yields kUnknown.
const ErrorText kTexts[] = {
    {err::kGeneral, "An internal error occurred.", "内部エラーが発生しました。"},
    {err::kNoMemory, "Out of memory.", "メモリが不足しています。"},
    {err::kBadParameter, "A bad parameter was passed.", "パラメータが正しくありません。"},
    {err::kNotImplemented, "This operation is not available.", "この操作は使用できません。"},
    {err::kCancelled, "The operation was cancelled because the host is closing.",
     "ホストが終了するため、操作は取り消されました。"},
    {err::kFileNotFound, "The file does not exist.", "ファイルが見つかりません。"},
    {err::kFileOpenFailed, "The file could not be opened.", "ファイルを開けませんでした。"},
    {err::kFileReadFailed, "The file could not be read.", "ファイルを読み込めませんでした。"},
    {err::kFileWriteFailed, "The file could not be written.", "ファイルに書き込めませんでした。"},
    {err::kDiskFull, "The disk is full.", "ディスクの空き容量が不足しています。"},
    {err::kPermissionDenied, "Access to the file was denied.",
     "ファイルへのアクセスが拒否されました。"},
    {err::kFileReadOnly, "The file is read-only.", "ファイルは読み取り専用です。"},
    {err::kCosBadType, "An object has the wrong type.", "オブジェクトの種類が正しくありません。"},
    {err::kCosBadIndex, "An array index is out of range.", "配列の添字が範囲外です。"},
    {err::kNotPdf, "The file is not a PDF document or is damaged and could not be repaired.",
     "ファイルはPDF文書ではないか、破損していて修復できませんでした。"},
    {err::kUnsupportedSecurity, "The document uses an unsupported security method.",
     "この文書はサポートされていないセキュリティ方式を使用しています。"},
    {err::kBadPageTree, "The document's page tree is damaged and its pages could not be read.",
     "文書のページツリーが破損しているため、ページを読み込めませんでした。"},
    {err::kDocClosed, "The document has been closed.", "文書は既に閉じられています。"},
    {err::kNeedPassword, "This document needs a password to be opened.",
     "この文書を開くにはパスワードが必要です。"},
    {err::kPageOutOfRange, "The page number is out of range.", "ページ番号が範囲外です。"},
    {err::kBadPageRange, "The page range is not valid.", "ページ範囲が正しくありません。"},
    {err::kBadRotation, "The rotation must be 0, 90, 180 or 270 degrees.",
     "回転角度は 0、90、180、270 度のいずれかです。"},
    {err::kTableNotFound, "The requested function table is not available.",
     "要求された関数テーブルは使用できません。"},
    {err::kNoModalChange, "The viewer cannot change its modal state now.",
     "ビューアのモーダル状態を今は変更できません。"},
    {err::kCannotConvert,
     "The file is neither a PDF document nor a format that can be converted to PDF.",
     "ファイルはPDF文書でも、PDFに変換できる形式でもありません。"},
};

const ErrorText kUnknown = {0, "An unknown error occurred.", "不明なエラーが発生しました。"};

// Starts as kErrNone on each thread and changes only in Raise, so it is never reset and keeps the
// last code raised on that thread.
thread_local ErrorCode tCurrentError = kErrNone;

const ErrorText& find(ErrorCode code) {
    for (const ErrorText& t : kTexts)
        if (t.code == code)
            return t;
    return kUnknown;
}

} // namespace

std::string ErrorTextUtf8(ErrorCode code) {
    const ErrorText& t = find(code);
    // Japanese is chosen only when the user language is Japanese; every other language gets the
    // English text.
    return qb::UserLanguage() == qb::kLangJapanese ? t.japanese : t.english;
}

char* ErrorTextToBuffer(ErrorCode code, char* buffer, std::size_t size) {
    // With no buffer or no room, nothing is written, not even a NUL, and the buffer comes back as
    // passed.
    if (buffer == nullptr || size == 0)
        return buffer;
    std::string text = ErrorTextUtf8(code);
    qb::BufferConversion done = qb::Utf8ToHostBuffer(text, buffer, size);
    // The English fallback is used only when the conversion both stopped early and wrote nothing;
    // a Japanese text that was cut short for lack of room is kept as it is.
    if (!done.complete && done.length == 0) {
        // The host code page lacks these characters: fall back to the English text.
        qb::Utf8ToHostBuffer(find(code).english, buffer, size);
    }
    return buffer;
}

void Raise(ErrorCode code) {
    // The code is recorded before the throw, so CurrentErrorCode still reports it after a caller
    // catches the HostError and carries on.
    tCurrentError = code;
    throw HostError(code);
}

ErrorCode CurrentErrorCode() {
    return tCurrentError;
}

} // namespace qbhost
