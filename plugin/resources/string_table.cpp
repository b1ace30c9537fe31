#include "resources/string_table.h"

#include "platform/string_resources.h"

#include <cstring>

namespace qbsupport {
namespace {

const qb::StringTable& Table() {
    static const qb::StringTable table = {
        {qb::kLangEnglish,
         {
             {kStrDisplayName, "Quillboard - Plugin Function Call"},
             {kStrWindowFailed, "Failed to [Plugin Function Call]"},
             {kStrAboutMenuTitle, "%s..."},
             {kStrReturnToApp, "Return to Quillboard"},
             {kStrAlternateFont, "Arial"},
             {kStrDefaultFont, "Arial"},
             {kStrCreator, "Quillboard(qbsupport-%s.%s)"},
             {kStrMajorVersion, "1"},
             {kStrMinorVersion, "2.0.4"},
             {kStrLanguageCode, "enu"},
             {kStrFontType, "TrueType"},
             {kStrReplyTooLarge, "The call area is too small for the reply."},
         }},
        {qb::kLangJapanese,
         {
             {kStrDisplayName, "クイルボード - 機能外部呼出し"},
             {kStrWindowFailed, "「プラグイン機能呼び出し」の作成に失敗しました。"},
             {kStrAboutMenuTitle, "%s のバージョン情報..."},
             {kStrReturnToApp, "起動アプリケーションへ戻る"},
             {kStrAlternateFont, "MS-Gothic"},
             {kStrDefaultFont, "MSGothic"},
             {kStrCreator, "Quillboard(qbsupport-%s.%s)"},
             {kStrMajorVersion, "1"},
             {kStrMinorVersion, "2.0.4"},
             {kStrLanguageCode, "jpn"},
             {kStrFontType, "Type0"},
             {kStrJapaneseCMap, "90ms-RKSJ-H"},
             {kStrReplyTooLarge, "呼び出し領域が小さすぎるため、応答を書き込めません。"},
         }},
    };
    return table;
}

char gResourceText[kResourceTextSize];

} // namespace

const char* LoadResourceText(uint32_t id) {
    std::memset(gResourceText, 0, sizeof gResourceText);
    qb::LoadResourceText(Table(), id, gResourceText, sizeof gResourceText);
    return gResourceText;
}

} // namespace qbsupport
