// The journal of temporaries in progress: one small file per temporary under the runtime dir,
// named "<pid>-XXXXXX" and holding the temporary's path up to its random part. An entry is
// written before its temporary is made and removed after the temporary is gone, so a process
// that dies in between leaves an entry that names what it left behind.
#pragma once

#include <string>

namespace qb {

// Records temporaries "<prefix>XXXXXX" of this process; the entry's path, or empty when there is
// no journal to write to (the temporary is then made without one).
std::string RecordTemporary(const std::string& prefix);
// Removes an entry RecordTemporary made (nothing for an empty path).
void ForgetTemporary(const std::string& entry);

} // namespace qb
