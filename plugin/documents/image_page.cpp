/*
 * Builds one PDF page from a device-independent bitmap. The bitmap is read, with 4-bit data
 * expanded to 8-bit first, and the page is sized from the pixel count and resolution, then created
 * in the document. Its rows are flipped and packed in place, and an image element over those rows
 * is added and committed. The encoding follows the bit count: CCITT fax for 1 bit, indexed Flate
 * for 8, DCT otherwise. Progress steps are reported throughout, cancellation is checked between
 * them, and any failure gives 0.
 */
#include "documents/image_page.h"

#include "documents/dib_page.h"
#include "documents/import_progress.h"
#include "host/call_channel.h"
#include "host/host_services.h"
#include "stamping/pde_handles.h"

#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace qbsupport {

using namespace qbapi;

namespace {

// Worked: 2480 pixels at 11811 pels per metre give 2480 × 2833.92 / 11811 ≈ 595.05 points.
constexpr double kPointsPerPelPerMetre = 2833.92;

// Without a resolution the pixel count is taken as points. The result is rounded to 16.16, and a
// zero, negative or overflowing size gives nullopt: 40000 pixels with no resolution exceed the
// ASFixed range.
std::optional<ASFixed> pointsOf(int32_t pixels, int32_t pelsPerMetre) {
    double points = pelsPerMetre > 0 ? pixels * kPointsPerPelPerMetre / pelsPerMetre : pixels;
    double fixed = std::trunc(points * 65536.0 + 0.5);
    if (!(fixed > 0 && fixed <= std::numeric_limits<ASFixed>::max()))
        return std::nullopt;
    return static_cast<ASFixed>(fixed);
}

// A read stream the host hands out; closing never raises out of it.
class StreamHold {
public:
    explicit StreamHold(ASStm stream) : stream_(stream) {}
    // Closing runs inside guarded, so a host error cannot escape the destructor.
    ~StreamHold() {
        (void)guarded([&] { Host().support->streamClose(stream_); });
    }
    StreamHold(const StreamHold&) = delete;
    StreamHold& operator=(const StreamHold&) = delete;
    ASStm get() const { return stream_; }

private:
    ASStm stream_;
};

ASAtom atom(const char* text) {
    return Host().core->atomFromString(text);
}

CosObj integer(CosDoc doc, ASInt32 value) {
    return Host().cos->newInteger(doc, false, value);
}

// The same four factors serve as both HSamples and VSamples.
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

void chooseEncoding(CosDoc doc, const DibPage& page, ImageEncoding& out) {
    PDEFilterSpec& filter = out.filters.entries[0];
    out.filters.numFilters = 1;
    // A 1-bit page also passes K -1 and the bitmap width as Columns to the fax filter.
    if (page.bitCount == 1) {
        out.bitsPerComponent = 1;
        out.space = PdeRef(Host().editWrite->colorSpaceCreateFromName(atom("DeviceGray")));
        CosObj params = Host().cos->newDict(doc, false, 2);
        Host().cos->dictPut(params, atom("K"), integer(doc, -1));
        Host().cos->dictPut(params, atom("Columns"), integer(doc, page.header->biWidth));
        filter = {params, params, atom("CCITTFaxDecode")};
    } else if (page.bitCount == 8) {
        std::string lookup = IndexedLookup(page);
        PdeRef base(Host().editWrite->colorSpaceCreateFromName(atom("DeviceRGB")));
        // The highest index is one less than the number of three-byte entries: a 768-byte table
        // gives 255.
        auto highest = static_cast<ASInt32>(lookup.size() / 3) - 1;
        out.space = PdeRef(Host().editWrite->colorSpaceCreateIndexed(
            doc, base.get(), highest, reinterpret_cast<const unsigned char*>(lookup.data()),
            static_cast<ASInt32>(lookup.size())));
        CosObj params = Host().cos->newDict(doc, false, 0);
        filter = {params, params, atom("FlateDecode")};
    } else {
        out.space = PdeRef(Host().editWrite->colorSpaceCreateFromName(atom("DeviceRGB")));
        // The built DCT parameters fill only the first slot of the filter entry; the second slot
        // stays null.
        filter = {BuildDctParams(doc, page.header->biWidth, page.header->biHeight), nullptr,
                  atom("DCTDecode")};
    }
}

// The host steps of the page, inside the caller's guarded block.
int32_t placeImage(PDDoc doc, PDPage pdPage, const DibPage& page, const PageSize& size,
                   int32_t pageIndex) {
    CosDoc cosDoc = Host().model->docGetCosDoc(doc);
    PageContent content(pdPage);
    // The stream reads the rows where they lie, and the caller has already checked that their
    // length fits ASInt32.
    StreamHold stream(
        Host().support->memoryReadStreamOpen(reinterpret_cast<const char*>(page.rows),
                                             static_cast<ASInt32>(page.rowLength * page.height)));
    ReportPageStep(pageIndex, 4675);

    ImageEncoding encoding;
    chooseEncoding(cosDoc, page, encoding);
    ReportPageStep(pageIndex, 5100);
    // Each cancellation check returns before Commit, so a cancelled image is never committed to
    // the page content.
    if (IsCallCancelled())
        return 0;

    PDEImageAttrs attrs{};
    attrs.flags = kPDEImageExternal;
    attrs.width = page.header->biWidth;
    attrs.height = page.header->biHeight;
    attrs.bitsPerComponent = encoding.bitsPerComponent;
    attrs.intent = kNullAtom;
    // Scales the image's unit square to the full page size, placed at the origin.
    const ASFixedMatrix matrix = {size.width, 0, 0, size.height, 0, 0};
    PdeRef image(Host().editWrite->imageCreate(cosDoc, &attrs, sizeof attrs, &matrix, 0,
                                               encoding.space.get(), nullptr, &encoding.filters,
                                               stream.get(), nullptr, 0));
    ReportPageStep(pageIndex, 7225);
    if (IsCallCancelled())
        return 0;
    Host().editWrite->contentAddElem(content.get(), kPDEAfterLast, image.get());
    if (IsCallCancelled())
        return 0;
    content.Commit();
    // Reports the next page at step 0.
    ReportPageStep(pageIndex + 1, 0);
    return 1;
}

// Flips, transforms and packs the rows in place; false when cancelled.
bool prepareRows(DibPage& page) {
    std::vector<uint8_t> rowBuffer(page.stride);
    bool done =
        FlipRows(page, ChooseTransform(page), rowBuffer.data(), [] { return IsCallCancelled(); });
    // Rows are packed even after a cancelled flip, and the flip's result is what gets returned.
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
    // On a host error, null is returned instead of the dictionary.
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
    std::optional<qb::GlobalLockGuard> expandedLock;
    if (page.bitCount == 4) {
        expanded = ExpandFourBitDib(page);
        if (!expanded)
            return 0;
        // The lock stays alive to the end, so page, re-read from the expanded block, keeps
        // pointing at locked memory.
        expandedLock.emplace(expanded.get());
        if (!ReadDibPage(expandedLock->data(), GlobalSize(expanded.get()), page))
            return 0;
    }
    std::optional<PageSize> size = ImagePageSize(*page.header);
    // The row bytes must fit the ASInt32 length that the read stream takes.
    if (!size || page.rowLength * page.height > static_cast<std::size_t>(INT32_MAX))
        return 0;

    PDPage created = nullptr;
    // Left, top, right, bottom: the page runs from the origin up to the computed height.
    const ASFixedRect mediaBox = {0, size->height, size->width, 0};
    if (guarded([&] { created = Host().model->docCreatePage(doc, pageIndex - 1, mediaBox); }) !=
            kErrNone ||
        created == nullptr)
        return 0;
    PageRef pdPage(created);
    ReportPageStep(pageIndex, 2975);

    bool rowsReady = prepareRows(page);
    ReportPageStep(pageIndex, 3825);
    if (!rowsReady || IsCallCancelled())
        return 0;
    int32_t result = 0;
    ErrorCode code =
        guarded([&] { result = placeImage(doc, pdPage.get(), page, *size, pageIndex); });
    // A host error raised inside the steps gives 0; otherwise the steps' own result is returned.
    return code == kErrNone ? result : 0;
}

} // namespace qbsupport
