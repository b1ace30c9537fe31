// Descriptors closed on a thread of their own. Closing the last descriptor of a file that has been
// replaced or removed frees its blocks, which costs a few milliseconds for a file of some
// megabytes; a save that replaces a file need not wait for that.
#pragma once

namespace qb {

// Takes `fd` and closes it soon, on the closing thread (started at the first call), or at once
// when that thread cannot be had.
void CloseLater(int fd);

} // namespace qb
