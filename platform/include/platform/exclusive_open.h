// "Can the file be opened for reading and writing with no sharing": true when the file exists,
// is not read-only (see file_attributes.h), opens for reading and writing, and no other open of
// it exists anywhere. Checked with a write lease (granted only to the sole opener); where no
// lease can be had (another user's file, a file system without leases), by what the system still
// tells: the locks in /proc/locks and the descriptors and mappings of the processes we may
// inspect. When that cannot rule out an open by a process we may not inspect, the file counts as
// in use: better no update than a file overwritten under someone.
#pragma once

#include <string>

namespace qb {

bool CanOpenExclusive(const std::string& path);

enum class OtherOpens {
    None,    // every process that may hold files was looked at, and none has it
    Found,   // a lock, descriptor or mapping of the file was seen
    Unknown, // nothing seen, but the descriptors of some processes (another user's) could not
             // be read
};

// The fallback alone: what /proc tells about opens of the file at `path` other than descriptor
// `ownFd` of this process.
OtherOpens FindOtherOpens(const std::string& path, int ownFd = -1);

// True when FindOtherOpens found an open of the file.
bool IsOpenByAnyProcess(const std::string& path, int ownFd = -1);

} // namespace qb
