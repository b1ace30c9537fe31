/*
 * Opens a document to learn the permissions an empty password grants, or which passwords it has.
 * Both functions run the open and the queries inside guarded, so host errors become codes instead
 * of leaving the call. On any error they close the document before returning the result.
 */
#include "host/document_security.h"

namespace qbsupport {

using namespace qbapi;

namespace {

// The authorise request that asks what an empty password may do.
constexpr ASInt32 kAuthorizeRequest = 2;

} // namespace

OpenedWithPermissions OpenWithPermissions(const char* path) {
    OpenedWithPermissions result;
    ErrorCode code = guarded([&] {
        result.doc = OpenInBackground(path);
        result.permissions = kPermissionsUnsecured;
        // Authorisation is asked only when security data exists; otherwise the unsecured value set
        // just before stays.
        if (Host().model->docGetSecurityData(result.doc.get()) != nullptr)
            result.permissions =
                Host().model->docAuthorize(result.doc.get(), kAuthorizeRequest, "");
    });
    if (code != kErrNone)
        result.doc.Close();
    return result;
}

OpenedWithPasswordFlags ReadPasswordFlags(const char* path) {
    OpenedWithPasswordFlags result;
    ErrorCode code = guarded([&] {
        result.doc = OpenInBackground(path);
        if (const StdSecurityData* security = Host().model->docGetSecurityData(result.doc.get())) {
            if (security->hasUserPassword)
                result.flags |= kHasUserPassword;
            if (security->hasOwnerPassword)
                result.flags |= kHasOwnerPassword;
        }
    });
    if (code != kErrNone) {
        result.doc.Close();
        // A document that refuses to open for lack of a password is reported as having a user
        // password, with its document closed.
        if (errorNumber(code) == kNeedPasswordNumber)
            result.flags |= kHasUserPassword;
    }
    return result;
}

} // namespace qbsupport
