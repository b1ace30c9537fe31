/*
 * Reads the standard security handler's state from an opened qpdf document and turns the P entry
 * into host permission bits. ReadSecurity runs once after the file was opened with the empty
 * password and stores both the security data and the permissions in the DocState. Authorize later
 * checks another password by opening the file at state.path again in a separate QPDF object,
 * leaving the open document untouched. An unencrypted document gets kPermAll from both.
 */
#include "model/security.h"

#include "core/translate.h"

namespace qbhost {
namespace {

using namespace qbapi;

// P-entry bits (one-based bit 3, 4, 5, 6) line up with the host's permission bits.
ASInt32 permissionsFor(QPDF& qpdf, int P) {
    // An owner password match grants everything, whatever P restricts.
    if (qpdf.ownerPasswordMatched())
        return kPermAll;
    ASInt32 perms = kPermOpen;
    const ASInt32 bits = P & (kPermPrint | kPermEdit | kPermCopy | kPermEditNotes);
    perms |= bits;
    // Permission to edit also grants Save As; any other P bits are dropped by the mask above.
    if (bits & kPermEdit)
        perms |= kPermSaveAs;
    return perms;
}

} // namespace

void ReadSecurity(DocState& state) {
    int R = 0, P = 0, V = 0;
    QPDF::encryption_method_e stream = QPDF::e_none, string = QPDF::e_none, file = QPDF::e_none;
    if (!state.qpdf->isEncrypted(R, P, V, stream, string, file)) {
        state.security.reset();
        state.permissions = kPermAll;
        return;
    }
    StdSecurityData data{};
    data.size = sizeof(StdSecurityData);
    // The file was opened with the empty password, so a user-password match means that the user
    // password is empty.
    data.hasUserPassword = !state.qpdf->userPasswordMatched();
    data.hasOwnerPassword = !state.qpdf->ownerPasswordMatched();
    data.revision = R;
    data.usesAes = stream == QPDF::e_aes || stream == QPDF::e_aesv3;
    // The key length follows the stream method: AESv3 gives 256, AES gives 128, and RC4 gives 128
    // from V 2 up and 40 below that.
    data.keyLengthBits = stream == QPDF::e_aesv3 ? 256
                         : stream == QPDF::e_aes ? 128
                         : V >= 2                ? 128
                                                 : 40;
    state.security = data;
    state.permissions = permissionsFor(*state.qpdf, P);
}

ASInt32 Authorize(DocState& state, const char* password) {
    if (!state.security)
        return kPermAll;
    // An empty password is the one the document was opened with, so the stored permissions already
    // answer it.
    if (password == nullptr || *password == '\0')
        return state.permissions;
    // Without a path there is no file to open again.
    if (state.path.empty())
        return state.permissions;
    try {
        QPDF probe;
        probe.setSuppressWarnings(true);
        probe.processFile(state.path.c_str(), password);
        int R = 0, P = 0;
        probe.isEncrypted(R, P);
        return permissionsFor(probe, P);
    } catch (const std::exception&) {
        return 0; // a wrong password grants nothing
    }
}

} // namespace qbhost
