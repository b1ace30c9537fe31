#include "imaging/import_progress.h"

#include "call/call_progress.h"

namespace qbsupport {
namespace {

int32_t gPageCount = 0;
int32_t gLastReported = -1;

// Wide arithmetic, so that large page counts cannot overflow; no pages report nothing.
int32_t share(int64_t numerator, int64_t pages) {
    return pages > 0 ? static_cast<int32_t>(numerator / (pages * 100)) : 0;
}

} // namespace

void SetImportPageCount(int32_t pages) {
    gPageCount = pages;
    gLastReported = -1;
}

int32_t ImportPageCount() {
    return gPageCount;
}

void ReportImportProgress(int32_t percent) {
    if (percent == gLastReported)
        return;
    gLastReported = percent;
    ReportCallProgress(percent);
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
