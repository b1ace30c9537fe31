// Copying one file of the update: only over an older or missing target, keeping the source's
// time and mode, and replacing the target in one step.
#pragma once

#include <string>

namespace qbupdate {

// Suffix of the file a copy is written to beside its target before it is renamed into place.
constexpr const char* kPartialCopySuffix = ".qbupdate-new";

// Copies `source` over `target` when the target is missing or older (DOS time stamps, 2-second
// resolution); true when the target is now at least as new. A missing source fails.
bool CopyIfNewer(const std::string& source, const std::string& target);

// Copies a file keeping the source's modification time and mode; a read-only target is refused.
// The copy is written beside the target (kPartialCopySuffix), then renamed over it.
bool CopyFileKeepingTime(const std::string& source, const std::string& target);

} // namespace qbupdate
