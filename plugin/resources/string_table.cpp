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
             {kStrReplyNeedsBytes,
              "The reply needs %zu bytes but the call area leaves room for %zu."},
             {kStrRelativePath, "A file path must be absolute (start with \"/\")."},
             {kStrOutputIsInput, "The output file is the input file; choose another name."},
             {kStrImagePageFailed,
              "Page %d of the image file cannot be read: the file is damaged or cut short."},
             {kStrFontNameTooLong, "A font name may have at most 99 characters."},
             {kStrCountsDisagree, "The counts in the request do not match the fields it holds."},
             {kStrBadPageScript, "A page script is not valid: each range needs a page count, "
                                 "and the script needs its end field \"E\"."},
             {kStrPagesDisagree,
              "The source files give another number of pages than the request says."},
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
             {kStrReplyNeedsBytes,
              "応答には %zu バイトが必要ですが、呼び出し領域には %zu バイトの空きしかありません。"},
             {kStrRelativePath,
              "ファイルのパスは絶対パス（\"/\" で始まるもの）で指定してください。"},
             {kStrOutputIsInput,
              "出力ファイルが入力ファイルと同じです。別の名前を指定してください。"},
             {kStrImagePageFailed,
              "画像ファイルの %d "
              "ページ目を読み込めません。ファイルが壊れているか途中で切れています。"},
             {kStrFontNameTooLong, "フォント名は 99 文字以内で指定してください。"},
             {kStrCountsDisagree, "要求の件数が引数の数と一致しません。"},
             {kStrBadPageScript, "ページスクリプトが正しくありません。範囲にはページ数が、"
                                 "スクリプトには終了フィールド \"E\" が必要です。"},
             {kStrPagesDisagree, "元のファイルのページ数が要求のページ数と一致しません。"},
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
