/*
 * Gives libjpeg the readers' hooks. Fatal errors leave through JpegErrorExit, which jumps to the
 * setjmp kept in the reader's JpegErrorManager. Messages are dropped, except the warning for a
 * file that ends early, which sets `truncated` for the reader to check after the rows. The
 * progress monitor turns libjpeg's pass counters into whole percents placed inside the record's
 * base and span, and a cancel from the record takes the same jump.
 */
#include "jpeg_hooks.h"
#include "page_loading.h"

#include <jerror.h>

namespace plexi {
namespace {

constexpr int kCancelMessageCode = 42;

void silentOutput(j_common_ptr) {}

// libjpeg pads a file that ends early with grey rows and calls it a warning; the readers treat it
// as the damage it is.
void noteWarnings(j_common_ptr decoder, int level) {
    auto* errors = reinterpret_cast<JpegErrorManager*>(decoder->err);
    // libjpeg passes a negative level for warnings and non-negative levels for trace messages, so
    // only the early-end warning is noted.
    if (level < 0 && errors->pub.msg_code == JWRN_JPEG_EOF)
        errors->truncated = true;
}

void monitorProgress(j_common_ptr decoder) {
    auto* monitor = reinterpret_cast<JpegProgressMonitor*>(decoder->progress);
    const jpeg_progress_mgr& p = monitor->pub;
    int64_t whole = int64_t(p.pass_limit) * p.total_passes;
    if (whole <= 0)
        return;
    // Each pass is weighed by the current pass_limit; with limit 1000, 2 passes, 1 completed and
    // counter 500, percent = 1500 * 100 / 2000 = 75.
    int percent = static_cast<int>((int64_t(p.pass_limit) * p.completed_passes + p.pass_counter) *
                                   100 / whole);
    // The record is called only when the whole percent changes.
    if (percent == monitor->lastPercent)
        return;
    monitor->lastPercent = percent;
    PlexiProgress* record = monitor->record;
    if (!record)
        return;
    // With base 200, span 50 and 40 percent, the value is 200 + 40 * 50 / 100 = 220.
    uint32_t value = static_cast<uint32_t>(record->base) + uint32_t(percent) * record->span / 100;
    if (!ReportProgress(record, value)) {
        decoder->err->msg_code = kCancelMessageCode;
        decoder->err->msg_parm.i[0] = decoder->global_state;
        // Cancelling leaves through the error exit, so the reader's setjmp returns and the decode
        // fails.
        decoder->err->error_exit(decoder);
    }
}

} // namespace

void UseJpegErrorManager(j_decompress_ptr decoder, JpegErrorManager* errors) {
    decoder->err = jpeg_std_error(&errors->pub);
    errors->pub.error_exit = JpegErrorExit;
    errors->pub.output_message = silentOutput;
    errors->pub.emit_message = noteWarnings;
    errors->truncated = false;
}

void JpegErrorExit(j_common_ptr decoder) {
    std::longjmp(reinterpret_cast<JpegErrorManager*>(decoder->err)->jump, 1);
}

void LimitJpegImageSize(j_decompress_ptr decoder) {
    decoder->mem->max_memory_to_use = static_cast<long>(kMaxJpegDecodeBytes);
    // The check uses the header's size and component count. For example, 20000 x 20000 x 3 is
    // about 1.2e9 bytes, which is over 2^30, so the decode ends here.
    uint64_t samples = uint64_t(decoder->image_width) * decoder->image_height;
    if (samples * uint64_t(decoder->num_components) > kMaxJpegDecodeBytes)
        JpegErrorExit(reinterpret_cast<j_common_ptr>(decoder));
}

void UseJpegProgressMonitor(j_decompress_ptr decoder, JpegProgressMonitor* monitor,
                            PlexiProgress* record) {
    monitor->pub.progress_monitor = monitorProgress;
    monitor->record = record;
    // With -1, the first callback always reports.
    monitor->lastPercent = -1;
    decoder->progress = &monitor->pub;
}

} // namespace plexi
