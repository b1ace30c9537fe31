/*
 * Builds the test inputs and measures the results of the page drawing tests. WritePdf makes PDFs
 * with qpdf, and MutoolDraw gets a reference raster by running mutool in a child process. Target
 * wraps a 24-bit DIB section in a memory DC and pre-fills its bytes, so the drawing can be aimed
 * at that DC. picture() turns the bottom-up BGR surface into the top-down RGB layout of mutool's
 * PPM. WorstNeighbourDifference and InkPixels then compare and count those pictures.
 */
#include "render_support.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace qbhost {
void RegisterHostTables();
const qbapi::CoreTable& CoreTableInstance();
} // namespace qbhost

namespace qbrender {

void WritePdf(const std::string& path, const std::vector<PageSpec>& pages) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper helper(pdf);
    for (const PageSpec& layout : pages) {
        // The page dictionary is written as text with a Helvetica font named F1, so text in page
        // content can use /F1.
        std::string dict = "<< /Type /Page /MediaBox [" + layout.mediaBox + "]";
        if (!layout.cropBox.empty())
            dict += " /CropBox [" + layout.cropBox + "]";
        dict += " /Rotate " + std::to_string(layout.rotate) +
                " /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica"
                " >> >> >> >>";
        QPDFObjectHandle page = QPDFObjectHandle::parse(dict);
        // A stream has to be created in the owning QPDF, so the contents are attached after the
        // dictionary is parsed.
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, layout.content));
        // With false, each page is appended at the end, which keeps the order of the list.
        helper.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    }
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
}

Picture MutoolDraw(const std::string& pdf, int page, int dpi) {
    // The PPM is written next to the PDF and overwritten on every call.
    std::string out = pdf + ".ref.ppm";
    pid_t pid = ::fork();
    if (pid == 0) {
        std::string res = std::to_string(dpi), number = std::to_string(page);
        if (FILE* null = std::freopen("/dev/null", "w", stderr))
            (void)null;
        ::execlp("mutool", "mutool", "draw", "-r", res.c_str(), "-o", out.c_str(), pdf.c_str(),
                 number.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Picture picture;
    // A non-zero exit, including 127 when mutool could not be started, or death by a signal gives
    // an empty picture.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return picture;
    FILE* f = std::fopen(out.c_str(), "rb");
    if (!f)
        return picture;
    int w = 0, h = 0, max = 0;
    // The header must be "P6 width height max"; fgetc consumes the single whitespace byte before
    // the pixels. Each side must be between 1 and 19999 pixels.
    if (std::fscanf(f, "P6 %d %d %d", &w, &h, &max) == 3 && std::fgetc(f) != EOF && w > 0 &&
        h > 0 && w < 20000 && h < 20000) {
        picture.rgb.resize(size_t(w) * h * 3);
        // A short read clears the buffer, so the result is either a whole picture or an empty one.
        if (std::fread(picture.rgb.data(), 1, picture.rgb.size(), f) == picture.rgb.size())
            picture.width = w, picture.height = h;
        else
            picture.rgb.clear();
    }
    std::fclose(f);
    return picture;
}

Target::Target(int width, int height, uint8_t fill) {
    qb::BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    // A positive height makes the DIB bottom-up, so its first stored row is the bottom row of the
    // picture.
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = qb::BI_RGB;
    void* bits = nullptr;
    dc = qb::CreateCompatibleDC(nullptr);
    bitmap = qb::CreateDIBSection(dc, &header, qb::DIB_RGB_COLORS, &bits);
    if (!dc || !bitmap)
        throw std::runtime_error("no render target");
    // The DC's old bitmap is kept so that the destructor can select it back.
    previous = qb::SelectObject(dc, bitmap);
    qb::SurfaceView view = qb::DCSurface(dc);
    // The fill covers stride × height bytes, so the row padding gets the fill value too.
    std::memset(view.bits, fill, view.stride * size_t(view.height));
}

Target::~Target() {
    // The DIB is selected out of the DC before it is deleted.
    qb::SelectObject(dc, previous);
    qb::DeleteObject(bitmap);
    qb::DeleteDC(dc);
}

Picture Target::picture() const {
    qb::SurfaceView view = qb::DCSurface(dc);
    Picture p;
    p.width = view.width;
    p.height = view.height;
    p.rgb.resize(size_t(p.width) * p.height * 3);
    for (int y = 0; y < p.height; ++y) {
        // Picture row y is read from stored row height − 1 − y. Each pixel's stored B, G, R order
        // becomes R, G, B.
        const uint8_t* row = view.bits + size_t(p.height - 1 - y) * view.stride;
        for (int x = 0; x < p.width; ++x) {
            uint8_t* out = &p.rgb[(size_t(y) * p.width + x) * 3];
            out[0] = row[x * 3 + 2], out[1] = row[x * 3 + 1], out[2] = row[x * 3];
        }
    }
    return p;
}

// For each pixel of a, this takes the smallest difference to any pixel of b in the (2·radius+1)²
// square, where a difference is the largest of the three channel differences. The search stops
// early at a perfect match. If no neighbour lies inside b, best stays at 256. The result is not
// symmetric, so callers check both ways round.
int WorstNeighbourDifference(const Picture& a, const Picture& b, int radius) {
    int worst = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            int best = 256;
            for (int dy = -radius; dy <= radius && best > 0; ++dy) {
                for (int dx = -radius; dx <= radius && best > 0; ++dx) {
                    int bx = x + dx, by = y + dy;
                    if (bx < 0 || by < 0 || bx >= b.width || by >= b.height)
                        continue;
                    int d = 0;
                    for (int c = 0; c < 3; ++c)
                        d = std::max(d, std::abs(int(a.at(x, y)[c]) - int(b.at(bx, by)[c])));
                    best = std::min(best, d);
                }
            }
            worst = std::max(worst, best);
        }
    }
    return worst;
}

int InkPixels(const Picture& p, int threshold) {
    int n = 0;
    // A pixel counts as ink when any channel is more than threshold below 255. With the default of
    // 64, (200, 255, 255) is not ink (55), but (180, 255, 255) is (75). The bound i + 2 skips a
    // trailing partial pixel.
    for (size_t i = 0; i + 2 < p.rgb.size(); i += 3)
        if (255 - p.rgb[i] > threshold || 255 - p.rgb[i + 1] > threshold ||
            255 - p.rgb[i + 2] > threshold)
            ++n;
    return n;
}

} // namespace qbrender
