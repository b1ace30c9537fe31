// The fields of the assembly requests: the input read as a page script and as a blank-page
// item, and its bytes as target positions for the page order.
#include "assembly/page_fields.h"
#include "assembly/page_order.h"
#include "assembly/page_script.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <vector>

namespace {

// Every move names pages there are; when the positions are an order of the pages, making the
// moves the host's way puts each page at its target.
void checkOrder(const uint8_t* data, std::size_t size) {
    const std::size_t n = std::min<std::size_t>(size, 48);
    std::vector<int64_t> positions;
    for (std::size_t i = 0; i < n; ++i)
        positions.push_back(int64_t(data[i] % (n + 2)) - 1);
    std::vector<std::size_t> pages(n);
    std::iota(pages.begin(), pages.end(), 0);
    for (const qbsupport::PageMove& m : qbsupport::ReorderMoves(positions)) {
        if (m.page < 0 || std::size_t(m.page) >= n || m.after < 0 || std::size_t(m.after) >= n)
            __builtin_trap();
        std::size_t page = pages[std::size_t(m.page)];
        pages.erase(pages.begin() + m.page);
        std::size_t at = std::size_t(m.after) + 1 > std::size_t(m.page) ? std::size_t(m.after)
                                                                        : std::size_t(m.after) + 1;
        pages.insert(pages.begin() + static_cast<std::ptrdiff_t>(at), page);
    }
    std::vector<int64_t> sorted = positions;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < n; ++i)
        if (sorted[i] != int64_t(i))
            return; // not an order of the pages: nothing to hold it to
    for (std::size_t i = 0; i < n; ++i)
        if (positions[pages[i]] != int64_t(i))
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<qbsupport::ScriptStep> steps;
    qbsupport::ParsePageScript(text, &steps);
    if (steps.size() > size / qbsupport::kScriptFieldSize + 1)
        __builtin_trap(); // at most one step per field
    qbsupport::BlankPageSize blank = qbsupport::ParseBlankPageSize(text);
    if (blank.width < -0x7FFF || blank.width > 0x7FFF || blank.height < -0x7FFF ||
        blank.height > 0x7FFF)
        __builtin_trap(); // a size a 16.16 value cannot hold
    checkOrder(data, size);
    return 0;
}
