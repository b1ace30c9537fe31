/*
 * Renders one page of a PDF file to a bitmap at a percentage scale and writes it as a BMP or JPEG
 * file, returning the writer's result; the reply block is only cleared.
 */
#include "commands/page_image_files.h"

#include "channel/arguments.h"
#include "imaging/page_bitmaps.h"
#include "imaging/scopers.h"

namespace qbsupport {

// 2051: a page rendered at a scale and written as a BMP or JPEG file.
int32_t CmdRenderToFile(char* args, int32_t& argLength, ReplyBlock reply) {
    ArgumentFields fields(args, argLength);
    ClearReply(reply);
    const char* pdfPath = fields.text(0);
    int64_t format = fields.number(1);
    int64_t pageNumber = fields.number(2);
    int64_t scale = fields.number(3);
    const char* outPath = fields.text(4);
    // A scale beyond 32 bits fails outright rather than being truncated into a different scale.
    if (scale > INT32_MAX || scale < INT32_MIN)
        return 0;
    OwnedBitmap bitmap(RenderPageBitmap(pdfPath, pageNumber, static_cast<int32_t>(scale)));
    if (!bitmap)
        return 0;
    if (format == 0)
        return WritePageBmpFile(outPath, bitmap.get());
    if (format == 1) {
        int64_t quality = fields.number(5);
        // Quality is clamped to ±1000 before narrowing to 32 bits, so 5000 becomes 1000.
        quality = quality > 1000 ? 1000 : quality < -1000 ? -1000 : quality;
        return WriteJpegFile(outPath, bitmap.get(), static_cast<int32_t>(quality));
    }
    // Any format other than 0 or 1 returns 0, after the page has already been rendered.
    return 0;
}

} // namespace qbsupport
