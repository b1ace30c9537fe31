// The host's request to end (SIGTERM, SIGINT), seen by the table entries of long work.
#pragma once

namespace qbhost {

// From here on the entries that begin a unit of long work (a page, an image, a save) raise
// kCancelled, so that a running command ends soon and the host can leave. Safe from any thread.
void RequestHostStop();
bool HostStopRequested();
// Back to normal work; tests use it.
void ClearHostStop();

} // namespace qbhost
