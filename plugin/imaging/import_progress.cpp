/*
 * Keeps one import's progress in process-wide counters. SetImportPageCount resets them. The image
 * library's row callback and the per-page steps turn a page, and a point within it, into a
 * percent. Once switched on, recognition counts are blended in before each report. Every path ends
 * in report, which passes a value to ReportCallProgress only when it differs from the last one.
 */
#include "imaging/import_progress.h"

#include "call/call_progress.h"

#include <algorithm>

namespace qbsupport {
namespace {

int32_t gPageCount = 0;
int32_t gLastReported = -1;
bool gCountRecognition = false;
int32_t gImportPart = 0;
int32_t gRecognised = 0;

// Wide arithmetic, so that large page counts cannot overflow; no pages report nothing.
int32_t share(int64_t numerator, int64_t pages) {
    return pages > 0 ? static_cast<int32_t>(numerator / (pages * 100)) : 0;
}

// The import's own percent, and below 100 with recognition weighed in when it counts.
int32_t combined(int32_t importPercent) {
    if (!gCountRecognition || importPercent >= 100)
        return importPercent;
    // Recognised pages get the same 85 % scale as imported ones: 2 of 4 recognised gives 17000 div
    // 400 = 42, and an import part of 40 then reports (40 + 126) div 4 = 41.
    int32_t recognitionPart = share(int64_t{gRecognised} * 8500, gPageCount);
    return (std::max(importPercent, 0) + 3 * recognitionPart) / 4;
}

void report(int32_t percent) {
    if (percent == gLastReported)
        return;
    gLastReported = percent;
    ReportCallProgress(percent);
}

} // namespace

void SetImportPageCount(int32_t pages) {
    gPageCount = pages;
    gLastReported = -1;
    gCountRecognition = false;
    gImportPart = 0;
    gRecognised = 0;
}

void CountRecognitionInProgress() {
    gCountRecognition = true;
}

void ReportRecognisedPages(int32_t pages) {
    gRecognised = pages;
    report(combined(gImportPart));
}

int32_t ImportPageCount() {
    return gPageCount;
}

void ReportImportProgress(int32_t percent) {
    gImportPart = percent;
    report(combined(percent));
}

int32_t ImportLoadProgress(int32_t percent, uint32_t pageIndex) {
    int64_t value = (static_cast<int64_t>(percent) * 30 / 100 + int64_t{pageIndex} * 100) * 85;
    ReportImportProgress(share(value, gPageCount));
    return IsCallCancelled() ? 0 : 1;
}

int32_t PageStepPercent(int32_t page, int32_t step) {
    return share(int64_t{page} * 8500 + step, gPageCount);
}

void ReportPageStep(int32_t page, int32_t step) {
    ReportImportProgress(PageStepPercent(page, step));
}

} // namespace qbsupport
