/*
 * Turns a list of target positions into host page moves. The function replays each move on its
 * copy of the list, so every later move uses the indices the earlier ones left.
 */
#include "assembly/page_order.h"

#include <algorithm>

namespace qbsupport {

std::vector<PageMove> ReorderMoves(std::vector<int64_t> positions) {
    std::vector<PageMove> moves;
    for (std::size_t t = positions.size(); t-- > 0;) {
        auto found = std::find(positions.begin(), positions.end(), static_cast<int64_t>(t));
        if (found == positions.end())
            continue;
        auto s = static_cast<std::size_t>(found - positions.begin());
        if (s == t)
            continue;
        moves.push_back({static_cast<int32_t>(s), static_cast<int32_t>(t)});
        if (s < t) {
            // For example, {2,0,1}: for t=2, s=0 gives the move {0,2}, this shift gives {0,1,1},
            // and setting slot 2 gives {0,1,2}; t=1 and t=0 then need no move.
            std::copy(positions.begin() + static_cast<std::ptrdiff_t>(s) + 1,
                      positions.begin() + static_cast<std::ptrdiff_t>(t) + 1,
                      positions.begin() + static_cast<std::ptrdiff_t>(s));
        }
        positions[t] = static_cast<int64_t>(t);
    }
    return moves;
}

} // namespace qbsupport
