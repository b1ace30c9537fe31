// PDFs with chosen boxes, rotation and content, written with qpdf; BMP and DIB readers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qbdocs {

struct PageSpec {
    std::string mediaBox = "0 0 612 792";
    std::string cropBox; // empty: none
    int rotate = 0;
    std::string content;
};
void WritePdf(const std::string& path, const std::vector<PageSpec>& pages);

// Black squares of `side` points in the four corners of a 612 x 792 page.
std::string CornerSquares(int side);

// A bottom-up 24-bit DIB (header at `dib`): the BGR bytes of pixel (x, y) counted from the top.
const uint8_t* DibPixel(const uint8_t* dib, int x, int y);
int32_t DibInt32(const uint8_t* at);

} // namespace qbdocs
