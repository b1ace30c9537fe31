// Host error codes and the exception that carries them across the function tables.
//
// Layout of a code: severity in bits 24-31, system in bits 16-23, number in bits 0-15.
// Numbers are unique across systems, so the low 16 bits alone identify an error.
#pragma once

#include <cstdint>
#include <exception>

namespace qbapi {

using ErrorCode = int32_t;

enum class ErrorSeverity : uint8_t { None = 0, Warning = 1, Error = 2 };

enum class ErrorSystem : uint8_t {
    General = 0,
    File = 1,
    Cos = 2,
    PDDoc = 3,
    PDPage = 4,
    View = 5,
    Extension = 6,
};

constexpr ErrorCode makeErrorCode(ErrorSeverity severity, ErrorSystem system, uint16_t number) {
    return static_cast<ErrorCode>((static_cast<uint32_t>(severity) << 24) |
                                  (static_cast<uint32_t>(system) << 16) | number);
}
constexpr uint16_t errorNumber(ErrorCode code) {
    return static_cast<uint16_t>(code & 0xFFFF);
}
constexpr ErrorSystem errorSystem(ErrorCode code) {
    return static_cast<ErrorSystem>((static_cast<uint32_t>(code) >> 16) & 0xFF);
}
constexpr ErrorSeverity errorSeverity(ErrorCode code) {
    return static_cast<ErrorSeverity>((static_cast<uint32_t>(code) >> 24) & 0xFF);
}

constexpr ErrorCode kErrNone = 0;

namespace err {
constexpr ErrorCode make(ErrorSystem system, uint16_t number) {
    return makeErrorCode(ErrorSeverity::Error, system, number);
}
constexpr ErrorCode kGeneral = make(ErrorSystem::General, 1);
constexpr ErrorCode kNoMemory = make(ErrorSystem::General, 2);
constexpr ErrorCode kBadParameter = make(ErrorSystem::General, 3);
constexpr ErrorCode kNotImplemented = make(ErrorSystem::General, 4);
// The host is ending (SIGTERM, SIGINT) and starts no more work.
constexpr ErrorCode kCancelled = make(ErrorSystem::General, 5);
constexpr ErrorCode kFileNotFound = make(ErrorSystem::File, 10);
constexpr ErrorCode kFileOpenFailed = make(ErrorSystem::File, 11);
constexpr ErrorCode kFileReadFailed = make(ErrorSystem::File, 12);
constexpr ErrorCode kFileWriteFailed = make(ErrorSystem::File, 13);
constexpr ErrorCode kDiskFull = make(ErrorSystem::File, 14);
constexpr ErrorCode kPermissionDenied = make(ErrorSystem::File, 15);
constexpr ErrorCode kFileReadOnly = make(ErrorSystem::File, 16);
constexpr ErrorCode kCosBadType = make(ErrorSystem::Cos, 20);
constexpr ErrorCode kCosBadIndex = make(ErrorSystem::Cos, 21);
constexpr ErrorCode kNotPdf = make(ErrorSystem::PDDoc, 30);
constexpr ErrorCode kUnsupportedSecurity = make(ErrorSystem::PDDoc, 31);
constexpr ErrorCode kDocClosed = make(ErrorSystem::PDDoc, 32);
constexpr ErrorCode kBadPageTree = make(ErrorSystem::PDDoc, 33);
constexpr ErrorCode kNeedPassword = make(ErrorSystem::PDDoc, 39);
constexpr ErrorCode kPageOutOfRange = make(ErrorSystem::PDPage, 40);
constexpr ErrorCode kBadPageRange = make(ErrorSystem::PDPage, 41);
constexpr ErrorCode kBadRotation = make(ErrorSystem::PDPage, 42);
constexpr ErrorCode kTableNotFound = make(ErrorSystem::Extension, 50);
constexpr ErrorCode kNoModalChange = make(ErrorSystem::View, 60);
// Neither a PDF nor a format the viewer converts.
constexpr ErrorCode kCannotConvert = make(ErrorSystem::View, 61);
} // namespace err

constexpr uint16_t kNeedPasswordNumber = errorNumber(err::kNeedPassword);
static_assert(kNeedPasswordNumber == 39, "the need-password number is fixed");

// Thrown by every failing host operation; the C++ form of the host's exception frames.
class HostError : public std::exception {
public:
    explicit HostError(ErrorCode code) : code_(code) {}
    ErrorCode code() const { return code_; }
    const char* what() const noexcept override { return "host error"; }

private:
    ErrorCode code_;
};

// A guarded block: runs f and answers 0, or the code of the host error that ended it.
template <class F> ErrorCode guarded(F&& f) {
    try {
        f();
        return kErrNone;
    } catch (const HostError& e) {
        return e.code();
    }
}

} // namespace qbapi
