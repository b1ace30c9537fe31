/*
 * Keeps the updater's texts in one two-language table that is built on first use. It offers
 * lookup, "%s" substitution and the beep-then-box display that reports every update result.
 */
#include "messages.h"

#include "platform/shell.h"

namespace qbupdate {
namespace {

// A function-local static, so the table is built once on the first lookup, and C++ makes that
// initialisation safe across threads.
const qb::StringTable& table() {
    static const qb::StringTable texts = {
        {qb::kLangJapanese,
         {
             {kMsgUpdateSucceeded, "アップデートは正常に終了しました。"},
             {kMsgUpdateFailed, "アップデートは正常に終了しませんでした。"},
             {kMsgTitle, "SLQB 100->101 アップデート"},
             {kMsgNotInstalled,
              "アプリケーションが正常にインストールされていません。再インストールして下さい。"},
             {kMsgFilesInUse, "必要なファイルが他のアプリケーションで開かれているか、ファイルを開く"
                              "事ができない為、アップデートできません。"},
             {kMsgNewerInstalled, "1.0."
                                  "0より新しいバージョンが既にインストールされています。アップデー"
                                  "トは必要ありません。"},
             {kMsgProductRunning, "Sheetline Quill Board "
                                  "が起動しています。終了させてからアップデートを行ってください。"},
             {kMsgNoRegistry, "レジストリファイル %s がありません。"},
             {kMsgRegistryUnreadable, "レジストリファイル %s を読み込めません。"},
             {kMsgNoInstallFolderEntry,
              "レジストリファイル %s にインストール先フォルダーが登録されていません。"},
             {kMsgNoInstallFolder, "インストール先フォルダー %s がありません。"},
             {kMsgFileMissing, "ファイル %s がありません。"},
             {kMsgFileBusy, "ファイル %s を書き込み用に開けないか、隠しファイルになっています。"},
             {kMsgNoVersion, "%s にバージョン情報がありません。"},
             {kMsgInstalledVersion, "インストールされているバージョン: %s"},
             {kMsgProgramRunning, "実行中のプログラム: %s"},
             {kMsgInstallFolder, "インストール先フォルダー: %s"},
             {kMsgReadReadme, "%s をお読み下さい。"},
         }},
        {qb::kLangEnglish,
         {
             {kMsgUpdateSucceeded, "The update finished successfully."},
             {kMsgUpdateFailed, "The update did not finish; the installed files were put back."},
             {kMsgTitle, "SLQB 100->101 Update"},
             {kMsgNotInstalled,
              "The application is not installed correctly. Please install it again."},
             {kMsgFilesInUse, "The update cannot be made: a file it needs is open in another "
                              "application or cannot be opened."},
             {kMsgNewerInstalled, "A version newer than 1.0.0 is installed already. No update is "
                                  "needed."},
             {kMsgProductRunning, "Sheetline Quill Board is running. Close it, then run the "
                                  "update again."},
             {kMsgNoRegistry, "The registry file %s does not exist."},
             {kMsgRegistryUnreadable, "The registry file %s cannot be read as a registry file."},
             {kMsgNoInstallFolderEntry, "The registry file %s names no installation folder."},
             {kMsgNoInstallFolder, "The installation folder %s does not exist."},
             {kMsgFileMissing, "The file %s is missing."},
             {kMsgFileBusy, "The file %s cannot be opened for writing or is hidden."},
             {kMsgNoVersion, "%s has no version information."},
             {kMsgInstalledVersion, "Installed version: %s"},
             {kMsgProgramRunning, "Running program: %s"},
             {kMsgInstallFolder, "Installation folder: %s"},
             {kMsgReadReadme, "Please read %s."},
         }},
    };
    return texts;
}

} // namespace

// The choice of language is left to qb::LoadResourceText; the overload below asks the table for
// one given language directly.
std::string LoadMessage(uint32_t id) {
    return qb::LoadResourceText(table(), id);
}

std::string LoadMessage(uint32_t id, qb::LanguageId language) {
    return table().Text(id, language);
}

// Only the first "%s" is replaced, and the subject goes in as is, so a "%s" inside it stays.
// FormatMessage(kMsgFileMissing, "/opt/qb/QB.chm") gives "The file /opt/qb/QB.chm is missing." in
// English. A text without "%s" comes back unchanged.
std::string FormatMessage(uint32_t id, const std::string& subject) {
    std::string text = LoadMessage(id);
    if (size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, subject);
    return text;
}

// The exclamation beep sounds whatever icon the box shows, the success message included.
void ShowUpdateMessage(const std::string& text, qb::MessageIcon icon) {
    qb::MessageBeep(qb::MB_ICONEXCLAMATION);
    qb::ShowMessageBox(LoadMessage(kMsgTitle), text, icon);
}

} // namespace qbupdate
