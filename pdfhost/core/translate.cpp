/*
 * Turns exceptions from qpdf into host error codes. qpdf's error categories map to document and
 * file errors, qpdf system errors map through their errno, and every other exception becomes
 * kGeneral.
 */
#include "core/translate.h"

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFSystemError.hh>

#include <cerrno>

namespace qbhost {

qbapi::ErrorCode CodeForException(const std::exception& e) {
    using namespace qbapi;
    if (auto* qe = dynamic_cast<const QPDFExc*>(&e)) {
        switch (qe->getErrorCode()) {
        case qpdf_e_password:
            return err::kNeedPassword;
        case qpdf_e_unsupported:
            return err::kUnsupportedSecurity;
        case qpdf_e_damaged_pdf:
            return err::kNotPdf;
        case qpdf_e_pages:
            return err::kBadPageTree;
        case qpdf_e_system:
            return err::kFileReadFailed;
        default:
            return err::kGeneral;
        }
    }
    // Checked after QPDFExc, so an exception of that class is mapped by its qpdf category rather
    // than by errno.
    if (auto* se = dynamic_cast<const QPDFSystemError*>(&e))
        return CodeForErrno(se->getErrno());
    return err::kGeneral;
}

qbapi::ErrorCode CodeForErrno(int error) {
    using namespace qbapi;
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return err::kFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return err::kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return err::kDiskFull;
    case ENOMEM:
        return err::kNoMemory;
    default:
        // Any errno not listed maps to kFileWriteFailed, even when it came from a read.
        return err::kFileWriteFailed;
    }
}

} // namespace qbhost
