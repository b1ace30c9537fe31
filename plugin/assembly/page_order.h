// Putting the pages of an assembled document at their target positions.
#pragma once

#include <cstdint>
#include <vector>

namespace qbsupport {

// The host's page move: page `page` goes after page `after`.
struct PageMove {
    int32_t page;
    int32_t after;
};

// The moves that take page k to index positions[k], made one after the other: from the last
// target down, the first page that wants that target is moved there and the pages between
// move up one place. Targets no page wants are skipped.
std::vector<PageMove> ReorderMoves(std::vector<int64_t> positions);

} // namespace qbsupport
