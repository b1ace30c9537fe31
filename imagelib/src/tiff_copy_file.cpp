/*
 * Copies every page of a TIFF file onto an output, each with fresh settings, writing an output
 * directory only once another input page follows, so the last one stays unwritten.
 */
#include "page_loading.h"
#include "tiff_copier.h"
#include "tiff_open.h"

namespace plexi {

int CopyTiffFile(TIFF* out, const char* path, PlexiProgress* progress) {
    TiffHandle in = OpenTiff(path, "r");
    if (!out || !in)
        return 0;
    uint32_t pages = TIFFNumberOfDirectories(in.get());
    if (pages == 0)
        return 0;
    uint32_t copied = 0;
    for (;;) {
        ResetCopySettings();
        if (!CopyTiffPage(in.get(), out))
            return 0;
        ++copied;
        if (progress) {
            // Base plus this page's share of the span, e.g. base 10, span 50, page 1 of 4: 10 +
            // 1250 / 100 = 22.
            uint32_t value = progress->base + (copied * progress->span * 100 / pages) / 100;
            if (!ReportProgress(progress, value))
                break;
        }
        if (!TIFFReadDirectory(in.get()))
            break;
        if (!TIFFWriteDirectory(out))
            break;
    }
    return copied == pages ? 1 : 0;
}

} // namespace plexi
