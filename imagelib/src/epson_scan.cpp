// The EPSON Scan exports: page count, one page as a DIB, and the whole file as a multi-page TIFF.
#include "epson_scan_pair.h"
#include "export_guard.h"
#include "jpeg_append.h"
#include "output_file.h"
#include "page_directory.h"
#include "page_loading.h"
#include "tiff_copier.h"
#include "tiff_open.h"

namespace plexi {
namespace {

// A companion that cannot be found or read counts as 0 pages, while a missing PageCount key comes
// back as -1.
int32_t pageCount(const char* path) {
    std::optional<EpsonCompanion> companion = EpsonCompanion::ForFile(path);
    return companion ? companion->pageCount() : 0;
}

HGLOBAL loadPage(const char* path, int32_t page, PlexiProgress* progress) {
    std::optional<EpsonCompanion> companion = EpsonCompanion::ForFile(path);
    // Pages are counted from 0 here but from 1 in the companion, hence page + 1 below.
    if (!companion || page < 0 || page >= companion->pageCount())
        return nullptr;
    std::optional<EpsonPages> pages = EpsonPages::Open(path);
    if (!pages)
        return nullptr;
    PlexiProgress* record = nullptr;
    // Progress is accepted only after the companion and the multi-page file have been found
    // usable.
    if (!AcceptWithOpeningCall(progress, &record))
        return nullptr;
    std::optional<ExtractedPage> extracted = ExtractEpsonPage(*pages, companion->offsets(page + 1));
    if (!extracted)
        return nullptr;
    // The path stays valid only while `extracted` lives, which here is until the function returns.
    const char* file = extracted->file.path().c_str();
    if (extracted->kind == EpsonPageKind::Jpeg)
        return JpegFileToDib(file, record);
    // Any page not tagged JPEG is decoded as page 0 of a TIFF file.
    HGLOBAL dib = Plexi_LoadDIB(file, 0, record);
    ForgetKeptFile(); // the temporary file goes now: no descriptor may keep it on disk
    return dib;
}

// Adds pages 1..count to `out`; false at the first inconsistency, failure or cancel. Pages must
// follow one another: a page that starts before the previous thumbnail ends the conversion.
bool convertPages(TIFF* out, const EpsonCompanion& companion, const EpsonPages& pages,
                  int32_t count, PlexiProgress* record) {
    // Starting at 0 lets the first page begin at any non-negative offset.
    int64_t previousThumb = 0;
    for (int32_t n = 1; n <= count; ++n) {
        EpsonPageOffsets offsets = companion.offsets(n);
        // A page that starts before the previous page's thumbnail ends the conversion: page 2 at
        // 5000 after a page 1 thumbnail at 6000 fails.
        if (offsets.page < 0 || offsets.page < previousThumb || offsets.thumb < offsets.page)
            return false;
        std::optional<ExtractedPage> extracted = ExtractEpsonPage(pages, offsets);
        if (!extracted)
            return false;
        if (record) {
            // Each page reports inside its own slice: with count 4, page n 2 gets base 25 and span
            // 25.
            record->base = static_cast<int32_t>(int64_t{100} * (n - 1) / count);
            record->span = static_cast<uint32_t>(100 / count);
        }
        const char* file = extracted->file.path().c_str();
        bool added = extracted->kind == EpsonPageKind::Jpeg ? AppendJpegPage(out, file, record)
                                                            : CopyTiffFile(out, file, record);
        // The temporary file goes before the directory is written and before the next page is
        // extracted, so at most one exists at a time.
        extracted.reset();
        if (record) {
            // Restoring the full 0 to 100 range keeps the overall report below from being scaled
            // into this page's slice.
            record->base = 0;
            record->span = 100;
        }
        if (!added || !TIFFWriteDirectory(out))
            return false;
        previousThumb = offsets.thumb;
        if (record) {
            // With span back at 100, page 3 of 4 reports 75.
            uint64_t value = (uint64_t{100} * n / count) * record->span / 100;
            if (!ReportProgress(record, static_cast<uint32_t>(value)))
                return false;
        }
    }
    return true;
}

int32_t convert(const char* outputPath, const char* path, PlexiProgress* progress) {
    std::optional<EpsonCompanion> companion = EpsonCompanion::ForFile(path);
    if (!companion || !outputPath)
        return 0;
    int32_t count = companion->pageCount();
    if (count <= 0)
        return 0;
    // The source is opened first, so that an unreadable one leaves no empty output behind.
    std::optional<EpsonPages> pages = EpsonPages::Open(path);
    if (!pages)
        return 0;
    std::optional<OutputFile> file = OutputFile::Begin(outputPath, Replace::Allowed);
    if (!file)
        return 0;
    // Opened only after the source has been found readable, so a failure here leaves no source
    // work half done.
    TiffHandle out = file->OpenTiff();
    if (!out)
        return 0;
    PlexiProgress* record = nullptr;
    if (!AcceptWithOpeningCall(progress, &record))
        return 0;
    // A failed page or commit leaves the output uncommitted.
    if (!convertPages(out.get(), *companion, *pages, count, record) ||
        !file->CommitTiff(std::move(out)))
        return 0;
    // 100 is reported only once the file is committed.
    if (record)
        ReportProgress(record, 100);
    return 1;
}

} // namespace
} // namespace plexi

// Any exception inside becomes 0, and for LoadDIB a null handle.
extern "C" int32_t EPSONScan_PageCount(const char* epsonPath) {
    return plexi::TrapExport<int32_t>(0, [&] { return plexi::pageCount(epsonPath); });
}

extern "C" HGLOBAL EPSONScan_LoadDIB(const char* epsonPath, int32_t page, PlexiProgress* progress) {
    return plexi::TrapExport<HGLOBAL>(nullptr,
                                      [&] { return plexi::loadPage(epsonPath, page, progress); });
}

extern "C" int32_t Plexi_ConvertFromEpsonScan(const char* outputPath, const char* epsonPath,
                                              PlexiProgress* progress) {
    return plexi::TrapExport<int32_t>(
        0, [&] { return plexi::convert(outputPath, epsonPath, progress); });
}
