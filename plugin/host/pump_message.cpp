/*
 * Dispatches one pending message of the calling thread, or nothing when none waits.
 */
#include "host/pump_message.h"

#include "platform/window.h"

namespace qbsupport {

void PumpOneMessage() {
    if (qb::HasPendingMessages())
        qb::HandleOnePendingMessage();
}

} // namespace qbsupport
