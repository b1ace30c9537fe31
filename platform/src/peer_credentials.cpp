/*
 * Reads the user ID of the process at the other end of a Unix socket through SO_PEERCRED and
 * compares it with an expected one.
 */
#include "platform/peer_credentials.h"

#include <sys/socket.h>

namespace qb {

bool PeerUid(int fd, uid_t* uid) {
    struct ucred cred {};
    socklen_t length = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred)
        return false;
    *uid = cred.uid;
    return true;
}

bool PeerIsUser(int fd, uid_t expected) {
    uid_t uid = 0;
    return PeerUid(fd, &uid) && uid == expected;
}

} // namespace qb
