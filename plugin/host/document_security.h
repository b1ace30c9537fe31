// Opening a document to learn what it lets us do: the permissions an empty password grants,
// and which passwords it has. Neither raises; the caller closes the document they return.
#pragma once

#include "host/host_services.h"

#include <cstdint>

namespace qbsupport {

// 0: the document did not open; -1: it has no security data (not encrypted).
constexpr int32_t kPermissionsNotOpened = 0;
constexpr int32_t kPermissionsUnsecured = -1;

constexpr int32_t kHasUserPassword = 0x1;
constexpr int32_t kHasOwnerPassword = 0x2;

struct OpenedWithPermissions {
    OpenDocument doc; // empty when the open failed
    int32_t permissions = kPermissionsNotOpened;
};
OpenedWithPermissions OpenWithPermissions(const char* path);

struct OpenedWithPasswordFlags {
    OpenDocument doc;
    int32_t flags = 0;
};
// A file that will not open without a password reports kHasUserPassword.
OpenedWithPasswordFlags ReadPasswordFlags(const char* path);

} // namespace qbsupport
