// Every table entry runs its body through Translate, so that only HostError leaves the host.
#pragma once

#include "core/error_text.h"
#include "core/host_stop.h"

#include <exception>
#include <new>

namespace qbhost {

// Maps an exception from the engine's libraries (qpdf, the standard library) to a code.
qbapi::ErrorCode CodeForException(const std::exception& e);
// Maps an errno value from file operations to a code (kFileWriteFailed when nothing fits).
qbapi::ErrorCode CodeForErrno(int error);

template <class F> auto Translate(F&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const qbapi::HostError&) {
        throw;
    } catch (const std::bad_alloc&) {
        Raise(qbapi::err::kNoMemory);
    } catch (const std::exception& e) {
        Raise(CodeForException(e));
    }
}

} // namespace qbhost

namespace qbhost {

// Guarded<f>::call runs f through Translate: a table entry that may touch qpdf objects.
template <auto F> struct Guarded;
template <class R, class... A, R (*F)(A...)> struct Guarded<F> {
    static R call(A... args) {
        return Translate([&]() -> R { return F(args...); });
    }
};

} // namespace qbhost

namespace qbhost {

// Cancellable<f>::call: as Guarded, but refused with kCancelled once the host is ending. For the
// entries that begin the work a long command repeats, so that the command stops soon.
template <auto F> struct Cancellable;
template <class R, class... A, R (*F)(A...)> struct Cancellable<F> {
    static R call(A... args) {
        if (HostStopRequested())
            Raise(qbapi::err::kCancelled);
        return Guarded<F>::call(args...);
    }
};

} // namespace qbhost
