// What an earlier run left when it died (killed, or the machine went down) in the middle of the
// copy step: its backup folder with the journal, and partial copies beside their targets.
#pragma once

#include <string>
#include <vector>

namespace qbupdate {

enum class Leftovers {
    Clean,          // none, or all undone and removed
    OtherRunActive, // a backup folder whose owner still runs: nothing was touched
    NotRestored,    // a kept file could not be put back, or a journal is not ours: left as is
};

// Undoes the changes of every earlier run in `installFolder` (ends with "/") whose owner is gone,
// from its journal, and removes its backup folder; then removes the partial copies of
// `copiedFiles` (relative paths). Nothing is touched while another run is under way.
Leftovers RecoverDiedRuns(const std::string& installFolder,
                          const std::vector<std::string>& copiedFiles);

} // namespace qbupdate
