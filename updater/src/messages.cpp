#include "messages.h"

#include "platform/shell.h"
#include "platform/string_resources.h"

namespace qbupdate {

std::string LoadMessage(uint32_t id) {
    static const qb::StringTable table = {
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
         }},
    };
    return qb::LoadResourceText(table, id);
}

void ShowUpdateMessage(const std::string& text, qb::MessageIcon icon) {
    qb::MessageBeep(qb::MB_ICONEXCLAMATION);
    qb::ShowMessageBox(LoadMessage(kMsgTitle), text, icon);
}

} // namespace qbupdate
