/*
 * Adds one image page to a document. The image is either a DIB or ready Group 4 data, described as
 * a PageImage of size, data and a builder for colour space and filter. addPage creates the page
 * and lets a prepare step ready the data. placeImage then wraps the data in a read stream and
 * places an image element filling the page. Host calls run in guarded blocks, cancels are checked
 * between steps, and each failure returns 0.
 */
#include "imaging/image_page.h"

#include "call/call_progress.h"
#include "host/host_handles.h"
#include "host/host_services.h"
#include "imaging/dib_page.h"
#include "imaging/import_progress.h"

#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace qbsupport {

using namespace qbapi;

namespace {

constexpr double kPointsPerPelPerMetre = 2833.92;

std::optional<ASFixed> pointsOf(int32_t pixels, int32_t pelsPerMetre) {
    // Without a resolution the pixel count is taken as points, else pixels × 2833.92 ÷ pels per
    // metre. Example: 2550 pixels at 11811 pels per metre give about 611.84 points, then × 65536
    // rounded.
    double points = pelsPerMetre > 0 ? pixels * kPointsPerPelPerMetre / pelsPerMetre : pixels;
    double fixed = std::trunc(points * 65536.0 + 0.5);
    // The negated test also rejects NaN; zero or negative sizes and sizes past ASFixed's range
    // give no value.
    if (!(fixed > 0 && fixed <= std::numeric_limits<ASFixed>::max()))
        return std::nullopt;
    return static_cast<ASFixed>(fixed);
}

ASAtom atom(const char* text) {
    return Host().core->atomFromString(text);
}

CosObj integer(CosDoc doc, ASInt32 value) {
    return Host().cos->newInteger(doc, false, value);
}

CosObj samplingArray(CosDoc doc) {
    CosObj array = Host().cos->newArray(doc, false, 4);
    const ASInt32 factors[] = {2, 1, 1, 2};
    for (ASInt32 i = 0; i < 4; ++i)
        Host().cos->arrayPut(array, i, integer(doc, factors[i]));
    return array;
}

// Colour space and filter of the page by bit count; the colour space is the caller's.
struct ImageEncoding {
    PdeRef space;
    PDEFilterArray filters{};
    ASInt32 bitsPerComponent = 8;
};

// Group 4 in DeviceGray, with the parameters for encoding and decoding alike.
void group4Encoding(CosDoc doc, int32_t width, bool blackIs1, ImageEncoding& out) {
    out.filters.numFilters = 1;
    out.bitsPerComponent = 1;
    out.space = PdeRef(Host().editWrite->colorSpaceCreateFromName(atom("DeviceGray")));
    // K −1 selects pure Group 4 coding in CCITTFaxDecode; BlackIs1 is added only when set, so the
    // dictionary holds two or three entries.
    CosObj params = Host().cos->newDict(doc, false, blackIs1 ? 3 : 2);
    Host().cos->dictPut(params, atom("K"), integer(doc, -1));
    Host().cos->dictPut(params, atom("Columns"), integer(doc, width));
    if (blackIs1)
        Host().cos->dictPut(params, atom("BlackIs1"), Host().cos->newBoolean(doc, false, true));
    out.filters.entries[0] = {params, params, atom("CCITTFaxDecode")};
}

void dibEncoding(CosDoc doc, const DibPage& page, ImageEncoding& out) {
    PDEFilterSpec& filter = out.filters.entries[0];
    out.filters.numFilters = 1;
    if (page.bitCount == 1) {
        // BlackIs1 false suits DIB rows: prepareRows applies ChooseTransform, which inverts
        // white-is-zero pages so 0 bits are black.
        group4Encoding(doc, page.header->biWidth, false, out);
    } else if (page.bitCount == 8) {
        std::string lookup = IndexedLookup(page);
        PdeRef base(Host().editWrite->colorSpaceCreateFromName(atom("DeviceRGB")));
        // Highest index is entries − 1: a 256-entry table of 768 bytes gives 255.
        auto highest = static_cast<ASInt32>(lookup.size() / 3) - 1;
        out.space = PdeRef(Host().editWrite->colorSpaceCreateIndexed(
            doc, base.get(), highest, reinterpret_cast<const unsigned char*>(lookup.data()),
            static_cast<ASInt32>(lookup.size())));
        CosObj params = Host().cos->newDict(doc, false, 0);
        filter = {params, params, atom("FlateDecode")};
    } else {
        // Only 24-bit pages reach here: 4-bit pages are expanded to 8 bits before their encoding
        // is built.
        out.space = PdeRef(Host().editWrite->colorSpaceCreateFromName(atom("DeviceRGB")));
        filter = {BuildDctParams(doc, page.header->biWidth, page.header->biHeight), nullptr,
                  atom("DCTDecode")};
    }
}

// The image of a page: its size in pixels, its data (packed rows top first, or data already
// coded for the filter) and how the colour space and filter are built.
struct PageImage {
    const qb::BITMAPINFOHEADER* header = nullptr;
    const uint8_t* data = nullptr;
    std::size_t length = 0;
    // Data already coded for the filter is handed to the host as is.
    bool encoded = false;
    std::function<void(CosDoc, ImageEncoding&)> encoding;
};

// The host steps of the page, inside the caller's guarded block.
int32_t placeImage(PDDoc doc, PDPage pdPage, const PageImage& image, const PageSize& size,
                   int32_t pageIndex) {
    CosDoc cosDoc = Host().model->docGetCosDoc(doc);
    PageContent content(pdPage);
    // In range: addPage refused lengths above INT32_MAX.
    auto length = static_cast<ASInt32>(image.length);
    StreamHold stream(
        Host().support->memoryReadStreamOpen(reinterpret_cast<const char*>(image.data), length));
    // The step values rise through a page and end with the next page's step 0 once the element is
    // committed.
    ReportPageStep(pageIndex, 4675);

    ImageEncoding encoding;
    image.encoding(cosDoc, encoding);
    ReportPageStep(pageIndex, 5100);
    if (IsCallCancelled())
        return 0;

    PDEImageAttrs attrs{};
    attrs.flags = kPDEImageExternal;
    attrs.width = image.header->biWidth;
    attrs.height = image.header->biHeight;
    attrs.bitsPerComponent = encoding.bitsPerComponent;
    attrs.intent = kNullAtom;
    // Scales the image's unit square to the page's full width and height in points, from the
    // origin.
    const ASFixedMatrix matrix = {size.width, 0, 0, size.height, 0, 0};
    PdeRef element(Host().editWrite->imageCreate(
        cosDoc, &attrs, sizeof attrs, &matrix, image.encoded ? kPDEImageEncodedData : 0,
        encoding.space.get(), nullptr, &encoding.filters, stream.get(), nullptr,
        image.encoded ? length : 0));
    ReportPageStep(pageIndex, 7225);
    if (IsCallCancelled())
        return 0;
    Host().editWrite->contentAddElem(content.get(), kPDEAfterLast, element.get());
    if (IsCallCancelled())
        return 0;
    content.Commit();
    ReportPageStep(pageIndex + 1, 0);
    return 1;
}

// The steps every image page takes: the page is created at its size, `prepare` readies the
// image's data (false: cancelled), then the image is placed. 1 when the page was added.
template <class Prepare>
int32_t addPage(PDDoc doc, int32_t pageIndex, const PageImage& image, Prepare prepare) {
    std::optional<PageSize> size = ImagePageSize(*image.header);
    if (!size || image.length > static_cast<std::size_t>(INT32_MAX))
        return 0;
    PDPage created = nullptr;
    const ASFixedRect mediaBox = {0, size->height, size->width, 0};
    // The host gets pageIndex − 1 for the new page's place, −1 for the first page.
    if (guarded([&] { created = Host().model->docCreatePage(doc, pageIndex - 1, mediaBox); }) !=
            kErrNone ||
        created == nullptr)
        return 0;
    AcquiredPage pdPage(created);
    ReportPageStep(pageIndex, 2975);

    // Runs after the page exists and before placement; for DIB pages it changes the locked rows in
    // place.
    bool ready = prepare();
    ReportPageStep(pageIndex, 3825);
    if (!ready || IsCallCancelled())
        return 0;
    int32_t result = 0;
    ErrorCode code =
        guarded([&] { result = placeImage(doc, pdPage.get(), image, *size, pageIndex); });
    return code == kErrNone ? result : 0;
}

// Flips, transforms and packs the rows in place; false when cancelled.
bool prepareRows(DibPage& page) {
    std::vector<uint8_t> rowBuffer(page.stride);
    bool done =
        FlipRows(page, ChooseTransform(page), rowBuffer.data(), [] { return IsCallCancelled(); });
    // Packs even after a cancel, which the result still reports; packing needs the padded stride,
    // so it follows the flip.
    PackRows(page);
    return done;
}

} // namespace

std::optional<PageSize> ImagePageSize(const qb::BITMAPINFOHEADER& header) {
    std::optional<ASFixed> w = pointsOf(header.biWidth, header.biXPelsPerMeter);
    std::optional<ASFixed> h = pointsOf(header.biHeight, header.biYPelsPerMeter);
    if (!w || !h)
        return std::nullopt;
    return PageSize{*w, *h};
}

CosObj BuildDctParams(CosDoc cosDoc, int32_t width, int32_t height) {
    CosObj params = nullptr;
    ErrorCode code = guarded([&] {
        params = Host().cos->newDict(cosDoc, false, 3);
        Host().cos->dictPut(params, atom("Columns"), integer(cosDoc, width));
        Host().cos->dictPut(params, atom("Rows"), integer(cosDoc, height));
        Host().cos->dictPut(params, atom("Colors"), integer(cosDoc, 3));
        Host().cos->dictPut(params, atom("QFactor"), Host().cos->newFixed(cosDoc, false, 0xE666));
        Host().cos->dictPut(params, atom("Blend"), integer(cosDoc, 1));
        Host().cos->dictPut(params, atom("HSamples"), samplingArray(cosDoc));
        Host().cos->dictPut(params, atom("VSamples"), samplingArray(cosDoc));
    });
    return code == kErrNone ? params : nullptr;
}

int32_t AddImagePage(PDDoc doc, HGLOBAL dib, int32_t pageIndex) {
    if (IsCallCancelled())
        return 0;
    qb::GlobalLockGuard lock(dib);
    DibPage page;
    if (!ReadDibPage(lock.data(), GlobalSize(dib), page))
        return 0;
    // 4-bit samples are shown as 8-bit indices of the same table.
    qb::GlobalHandle expanded;
    // Declared after expanded, so it is destroyed first and the block is unlocked before
    // expanded's handle is destroyed.
    std::optional<qb::GlobalLockGuard> expandedLock;
    if (page.bitCount == 4) {
        expanded = ExpandFourBitDib(page);
        if (!expanded)
            return 0;
        expandedLock.emplace(expanded.get());
        // page now describes the expanded block; the first lock stays held but its rows go unused.
        if (!ReadDibPage(expandedLock->data(), GlobalSize(expanded.get()), page))
            return 0;
    }
    PageImage image;
    image.header = page.header;
    image.data = page.rows;
    // Packed size: a 1-bit row 101 pixels wide takes (101 + 7) ÷ 8 = 13 bytes instead of its
    // padded 16.
    image.length = page.rowLength * page.height;
    // Both lambdas capture page by reference, which holds because addPage returns before page goes
    // out of scope.
    image.encoding = [&page](CosDoc cosDoc, ImageEncoding& out) { dibEncoding(cosDoc, page, out); };
    return addPage(doc, pageIndex, image, [&page] { return prepareRows(page); });
}

int32_t AddG4ImagePage(PDDoc doc, HGLOBAL block, int32_t pageIndex) {
    if (IsCallCancelled())
        return 0;
    qb::GlobalLockGuard lock(block);
    G4Page page;
    if (!ReadG4Page(lock.data(), GlobalSize(block), page))
        return 0;
    PageImage image;
    image.header = page.header;
    image.data = page.data;
    image.length = page.length;
    // Group 4 data goes in coded as stored, so the prepare step does nothing and no rows are
    // touched.
    image.encoded = true;
    image.encoding = [&page](CosDoc cosDoc, ImageEncoding& out) {
        // blackIs1 comes from the page's colour table, since coded data is not inverted the way
        // DIB rows are.
        group4Encoding(cosDoc, page.header->biWidth, page.blackIs1, out);
    };
    return addPage(doc, pageIndex, image, [] { return true; });
}

} // namespace qbsupport
