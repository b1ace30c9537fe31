// Progress of one image import: the pages share 0-85 % of the progress text, each page in
// 8500 steps of which loading takes the first 30 %. With a text layer, recognition (the longer
// work by far) takes three quarters of that share and reading and placing the pages one.
#pragma once

#include <cstdint>

namespace qbsupport {

// The page count n of the import under way (process-wide, as the callback has no context).
// Setting it starts a new import: nothing counts as reported yet.
void SetImportPageCount(int32_t pages);
int32_t ImportPageCount();

// Recognition counted in the progress from now until the next SetImportPageCount.
void CountRecognitionInProgress();
// Pages recognised so far; reported with the import's own progress.
void ReportRecognisedPages(int32_t pages);

// Reports percent unless it is the value reported last: the image library calls back for
// every row, and the text only changes when the value does.
void ReportImportProgress(int32_t percent);

// The image library's progress callback: reports ((percent × 30 div 100) + page × 100) × 85
// div (n × 100) and answers 0 when the application cancelled the call, else 1.
int32_t ImportLoadProgress(int32_t percent, uint32_t pageIndex);

// (page × 8500 + step) div (n × 100): a point inside the page's share.
int32_t PageStepPercent(int32_t page, int32_t step);
void ReportPageStep(int32_t page, int32_t step);

} // namespace qbsupport
