// "Can the file be opened for reading and writing with no sharing": true when the file exists,
// is not read-only (see file_attributes.h), opens for reading and writing, and no other open of
// it exists anywhere. Checked with a write
// lease (granted only to the sole opener); where leases are not available, by looking for the
// file among the open descriptors of every process we may inspect.
#pragma once

#include <string>

namespace qb {

bool CanOpenExclusive(const std::string& path);

// The fallback alone: true when a process's descriptor other than `ownFd` of this process
// refers to the file at `path`.
bool IsOpenByAnyProcess(const std::string& path, int ownFd = -1);

} // namespace qb
