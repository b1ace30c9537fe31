// The one error type of the updater: an error that ends the run with its text shown as is and
// exit code 1 (a version that is not a number, a process table that cannot be read).
#pragma once

#include <stdexcept>

namespace qbupdate {

class UpdateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace qbupdate
