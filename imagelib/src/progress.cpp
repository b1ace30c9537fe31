/*
 * Accepts progress records and reports to them. A record counts only if its size covers the whole
 * struct and it has a callback. Acceptance gives an unsliced record base 0 and span 100, and a
 * zero callback result means cancel.
 */
#include "page_loading.h"

namespace plexi {
namespace {

// The size is checked before any other field is read: a shorter record may end before them.
bool passesCheck(const PlexiProgress* progress) {
    return progress && progress->size >= sizeof(PlexiProgress) && progress->enabled >= 1 &&
           progress->callback;
}

} // namespace

PlexiProgress* AcceptPreparedSlice(PlexiProgress* progress) {
    if (!progress || progress->size < sizeof(PlexiProgress))
        return nullptr;
    // A record that already has a slice skips the enabled check; only its callback must be
    // present.
    if (progress->span != 0)
        return progress->callback ? progress : nullptr;
    if (!passesCheck(progress))
        return nullptr;
    progress->base = 0;
    progress->span = 100;
    return progress;
}

bool AcceptWithOpeningCall(PlexiProgress* progress, PlexiProgress** record) {
    *record = nullptr;
    if (!passesCheck(progress))
        return true;
    progress->base = 0;
    progress->span = 100;
    *record = progress;
    return ReportProgress(progress, 0);
}

bool ReportProgress(PlexiProgress* record, uint32_t value) {
    if (!record)
        return true;
    return record->callback(static_cast<int32_t>(value), record->userData) != 0;
}

} // namespace plexi
