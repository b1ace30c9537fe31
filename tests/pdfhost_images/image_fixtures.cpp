/*
 * Builds the inputs and outputs the image tests share: chunked readers over byte strings,
 * synthetic bilevel, grey and RGB sample patterns, one-page PDFs written with qpdf, and mutool
 * renderings read back from PGM or PPM files. RenderWithMutool runs mutool through RunTool and
 * then parses the file mutool wrote with readPnm. A failure in either step yields an empty Raster,
 * which callers detect by its zero size.
 */
#include "image_fixtures.h"

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace qbtest {

qbhost::images::ReadBytes ReaderOver(const std::string& bytes, std::size_t chunk) {
    // The cursor lives in a shared_ptr so that every copy of the returned function advances the
    // same position. The bytes are captured by reference and must outlive the reader.
    auto position = std::make_shared<std::size_t>(0);
    return [&bytes, chunk, position](char* buffer, std::size_t count) {
        // Each read returns at most chunk bytes and 0 at the end. For 5 bytes in chunks of 2, the
        // reads return 2, 2, 1 and then 0.
        std::size_t n = std::min({count, chunk, bytes.size() - *position});
        std::copy_n(bytes.data() + *position, n, buffer);
        *position += n;
        return n;
    };
}

std::string BilevelPattern(std::uint32_t width, std::uint32_t height) {
    std::size_t rowBytes = (width + 7) / 8;
    std::string rows(rowBytes * height, '\0');
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // x / 3 and y / 4 give every 3 × 4 block of pixels one hash, so colour changes only at
            // block boundaries. The diagonal x == y is always black.
            std::uint32_t h = ((x / 3) * 73856093u) ^ ((y / 4) * 19349663u);
            bool black = (h % 7) < 2 || x == y;
            if (!black)
                rows[y * rowBytes + x / 8] |= static_cast<char>(0x80 >> (x % 8));
        }
    return rows;
}

std::string GreyRamp(std::uint32_t width, std::uint32_t height) {
    std::string rows(static_cast<std::size_t>(width) * height, '\0');
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            rows[y * width + x] = static_cast<char>((x * 3 + y * 5) & 0xFF);
    return rows;
}

std::string ColourBands(std::uint32_t width, std::uint32_t height) {
    static const std::uint8_t colours[4][3] = {
        {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    std::string rows(static_cast<std::size_t>(width) * height * 3, '\0');
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // The colour index steps once for each 16-pixel block to the right or down. Pixel (20,
            // 40) gives 1 + 2 = 3, which is white.
            const std::uint8_t* c = colours[((x / 16) + (y / 16)) % 4];
            for (int k = 0; k < 3; ++k)
                rows[(static_cast<std::size_t>(y) * width + x) * 3 + k] = static_cast<char>(c[k]);
        }
    return rows;
}

void WriteImagePage(QPDF& qpdf, QPDFObjectHandle image, std::uint32_t width, std::uint32_t height,
                    const std::string& path) {
    std::ostringstream content;
    // The cm operator scales the image's unit square to the whole page, so each sample covers one
    // point.
    content << "q " << width << " 0 0 " << height << " 0 0 cm /Im0 Do Q\n";
    QPDFObjectHandle page =
        QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 " + std::to_string(width) + " " +
                                std::to_string(height) + "] /Resources << /XObject << >> >> >>");
    // The image goes in under /Im0, the name the content stream draws.
    page.getKey("/Resources").getKey("/XObject").replaceKey("/Im0", image);
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&qpdf, content.str()));
    // false appends the page after any existing pages.
    QPDFPageDocumentHelper(qpdf).addPage(QPDFPageObjectHelper(qpdf.makeIndirectObject(page)),
                                         false);
    QPDFWriter writer(qpdf, path.c_str());
    writer.write();
}

int RunTool(const std::string& commandLine) {
    int status = std::system(commandLine.c_str());
    // Gives -1 when the command did not exit normally, for example when it was ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// Binary PGM/PPM (P5/P6, maxval 255).
Raster readPnm(const std::string& path) {
    Raster r;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    unsigned maxval = 0;
    in >> magic >> r.width >> r.height >> maxval;
    // Consumes the single whitespace byte between the header and the binary samples.
    in.get();
    // Only binary grey (P5) or RGB (P6) with maxval 255 is accepted. Anything else gives an empty
    // Raster.
    if (!in || maxval != 255 || (magic != "P5" && magic != "P6"))
        return {};
    r.channels = magic == "P5" ? 1 : 3;
    r.pixels.resize(static_cast<std::size_t>(r.width) * r.height * r.channels);
    in.read(reinterpret_cast<char*>(r.pixels.data()),
            static_cast<std::streamsize>(r.pixels.size()));
    // A file shorter than width × height × channels also yields an empty Raster.
    return in ? r : Raster{};
}

} // namespace

Raster RenderWithMutool(const std::string& pdf, bool rgb, const ScratchDir& dir) {
    std::string out = dir.file(rgb ? "render.ppm" : "render.pgm");
    // At -r 72 one point renders as one pixel. Only page 1 is drawn, and mutool's error output is
    // discarded.
    std::string cmd = "mutool draw -q -r 72 -c " + std::string(rgb ? "rgb" : "gray") + " -o '" +
                      out + "' '" + pdf + "' 1 2>/dev/null";
    if (RunTool(cmd) != 0)
        return {};
    return readPnm(out);
}

} // namespace qbtest
