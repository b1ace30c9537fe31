// Every error code the interface names, for the tests that must cover each one.
#pragma once

#include "pdfhost/api/errors.h"

namespace qbtest {

// The 25 codes the interface names. ErrorNumbersAreUniqueAcrossSystems in api_test.cpp walks this
// array, so a code missing from it escapes that uniqueness check.
inline constexpr qbapi::ErrorCode kAllErrorCodes[] = {
    qbapi::err::kGeneral,          qbapi::err::kNoMemory,        qbapi::err::kBadParameter,
    qbapi::err::kNotImplemented,   qbapi::err::kFileNotFound,    qbapi::err::kFileOpenFailed,
    qbapi::err::kFileReadFailed,   qbapi::err::kFileWriteFailed, qbapi::err::kDiskFull,
    qbapi::err::kPermissionDenied, qbapi::err::kFileReadOnly,    qbapi::err::kCosBadType,
    qbapi::err::kCosBadIndex,      qbapi::err::kNotPdf,          qbapi::err::kUnsupportedSecurity,
    qbapi::err::kDocClosed,        qbapi::err::kNeedPassword,    qbapi::err::kPageOutOfRange,
    qbapi::err::kBadPageRange,     qbapi::err::kBadRotation,     qbapi::err::kTableNotFound,
    qbapi::err::kNoModalChange,    qbapi::err::kCancelled,       qbapi::err::kBadPageTree,
    qbapi::err::kCannotConvert};

} // namespace qbtest
