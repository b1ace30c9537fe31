// Who is at the other end of a Unix socket. Windows and the call channel accept peers of the
// same user only.
#pragma once

#include <sys/types.h>

namespace qb {

// The effective user id of the peer of a connected Unix socket; false when it cannot be read.
bool PeerUid(int fd, uid_t* uid);
// True when the peer's user id can be read and equals `expected`.
bool PeerIsUser(int fd, uid_t expected);

} // namespace qb
