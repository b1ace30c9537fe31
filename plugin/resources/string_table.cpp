/*
 * Holds the plug-in's English and Japanese texts keyed by StringId and hands them out one at a
 * time through a single static buffer. Table builds both language maps on first use.
 * LoadResourceText clears the buffer and has the platform loader copy in the entry for the user's
 * language. Every call returns the same pointer, so a text must be used or copied before the next
 * call.
 */
#include "resources/string_table.h"

#include "platform/string_resources.h"

#include <cstring>

namespace qbsupport {
namespace {

// Both languages list the same ids except kStrJapaneseCMap, which only the Japanese map has. Each
// text's printf conversions must match the StringId comments in kind and order in both languages,
// because one argument list formats whichever language is loaded.
const qb::StringTable& Table() {
    // A function-local static is built once, on the first call, and is never changed afterwards.
    // The kStrLanguageCode entries "enu" and "jpn" are what CollectFontName compares against to
    // choose platform font names.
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
             {kStrTextLayerLanguages,
              "Text layer languages \"%s\" are not valid: name trained data joined by \"+\", "
              "e.g. eng+jpn, or off."},
             {kStrTextLayerEngine,
              "Text recognition cannot start for \"%s\": a language's trained data is not "
              "installed."},
             {kStrPictureCannotOpen,
              "cannot read picture %s: the file is missing or cannot be opened."},
             {kStrPictureDamaged, "cannot read picture %s: the file is damaged or cut short."},
             {kStrPictureTooLarge,
              "cannot read picture %s: it is too large (%lld pixels or bytes declared)."},
             {kStrPictureNotBmp, "unsupported picture format %s: not a BMP file."},
             {kStrPictureHeader, "unsupported picture format %s: a BMP header of %lld bytes."},
             {kStrPictureDepth, "unsupported picture format %s: %lld bits per pixel."},
             {kStrPictureCompression,
              "unsupported picture format %s: compressed pixels (BMP compression %lld)."},
             {kStrPictureLayout, "unknown picture layout %d: the layouts are 1 to 11."},
             {kStrPictureCanvas, "cannot place picture %s: the page is %lld x %lld pixels at "
                                 "the picture's resolution."},
             {kStrPictureMemory, "cannot place picture %s: not enough memory."},
             {kStrNothingStamped, "No page of the range was stamped."},
             {kStrBadMaskCode, "A mask's position code is not one of 1 to 9."},
             {kStrNoPages, "The document has no pages."},
             {kStrNoMasks, "The mask step has no masks to draw."},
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
             {kStrTextLayerLanguages,
              "テキストレイヤーの言語 \"%s\" が正しくありません。eng+jpn のように学習データ名を "
              "\"+\" でつなぐか、off を指定してください。"},
             {kStrTextLayerEngine,
              "\"%s\" の文字認識を開始できません。言語の学習データがインストールされていません。"},
             {kStrPictureCannotOpen, "画像 %s を読み込めません。ファイルがないか、開けません。"},
             {kStrPictureDamaged,
              "画像 %s を読み込めません。ファイルが壊れているか途中で切れています。"},
             {kStrPictureTooLarge,
              "画像 %s を読み込めません。大きすぎます（宣言された画素数またはバイト数 %lld）。"},
             {kStrPictureNotBmp,
              "画像 %s はサポートされていない形式です。BMP ファイルではありません。"},
             {kStrPictureHeader,
              "画像 %s はサポートされていない形式です。BMP ヘッダーが %lld バイトです。"},
             {kStrPictureDepth, "画像 %s はサポートされていない形式です。1 画素 %lld ビットです。"},
             {kStrPictureCompression,
              "画像 %s はサポートされていない形式です。圧縮された画素です（BMP 圧縮 %lld）。"},
             {kStrPictureLayout, "画像の配置 %d は不明です。配置は 1 から 11 です。"},
             {kStrPictureCanvas,
              "画像 %s を配置できません。画像の解像度ではページが %lld x %lld 画素になります。"},
             {kStrPictureMemory, "画像 %s を配置できません。メモリが足りません。"},
             {kStrNothingStamped, "範囲内のどのページにもスタンプされませんでした。"},
             {kStrBadMaskCode, "マスクの位置コードが 1 から 9 のいずれでもありません。"},
             {kStrNoPages, "文書にページがありません。"},
             {kStrNoMasks, "マスクの手順に描くマスクがありません。"},
         }},
    };
    // The maps live for the whole process, so the reference never dangles.
    return table;
}

// Static storage, zeroed at program start; the returned pointer stays valid for the process, but
// its contents change with each call.
char gResourceText[kResourceTextSize];

} // namespace

const char* LoadResourceText(uint32_t id) {
    // Zeroing every byte first means nothing of a longer, earlier text is left after the new one.
    std::memset(gResourceText, 0, sizeof gResourceText);
    // Because of the clearing above, a copied text of 511 bytes or fewer ends in a zero byte even
    // if the loader writes none.
    qb::LoadResourceText(Table(), id, gResourceText, sizeof gResourceText);
    return gResourceText;
}

} // namespace qbsupport
