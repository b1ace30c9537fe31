// One trap at the library's edge: whatever goes wrong inside an export becomes that export's
// failure value, so no C++ exception ever reaches a C caller.
#pragma once

namespace plexi {

template <class Result, class Body> Result TrapExport(Result failure, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

} // namespace plexi
