// A bilevel page's Group 4 strip handed over as stored, so that a caller which writes Group 4
// itself need not decode and encode the page again.
#include "export_guard.h"
#include "group4_fields.h"
#include "page_directory.h"
#include "page_loading.h"
#include "tiff_open.h"
#include "tiff_page.h"

#include <cstring>
#include <memory>

namespace plexi {
namespace {

// As for DIBs: a damaged header must not make us reserve gigabytes.
constexpr uint64_t kMaxBytes = uint64_t(1) << 30;

constexpr size_t kPrefixBytes = sizeof(qb::BITMAPINFOHEADER) + 2 * sizeof(qb::RGBQUAD);

// Only pages whose strip a plain Group 4 decoder shows exactly as our DIB loader does: one
// strip of 1-bit grey rows, high bit first, without uncompressed mode.
bool plainGroup4(const Group4Fields& fields) {
    const TiffPageInfo& page = fields.page;
    if (page.compression != COMPRESSION_CCITTFAX4 || page.samplesPerPixel != 1 ||
        page.bitsPerSample != 1 || page.tiled || page.width == 0 || page.height == 0 ||
        (page.photometric != PHOTOMETRIC_MINISWHITE && page.photometric != PHOTOMETRIC_MINISBLACK))
        return false;
    // The page as a DIB must be one the DIB loader would hand out too.
    uint64_t stride = qb::DibRowStride(page.width, 1);
    if (page.width > INT32_MAX || page.height > INT32_MAX || stride > kMaxBytes / page.height)
        return false;
    return fields.fillOrder == FILLORDER_MSB2LSB &&
           (fields.group4Options & GROUP4OPT_UNCOMPRESSED) == 0 && fields.strips == 1;
}

// The strip's length when it is not empty and lies inside the file; 0 otherwise.
uint64_t stripLength(const Group4Fields& fields, uint64_t fileSize) {
    uint64_t offset = fields.stripOffset, length = fields.stripLength;
    if (length == 0 || length >= kMaxBytes - kPrefixBytes || offset > fileSize ||
        length > fileSize - offset)
        return 0;
    return length;
}

HGLOBAL loadGroup4(const Group4Fields& fields, const KeptFileView& file, PlexiProgress* progress) {
    if (!plainGroup4(fields))
        return nullptr;
    const TiffPageInfo& page = fields.page;
    uint64_t length = stripLength(fields, file.size());
    if (length == 0)
        return nullptr;
    qb::GlobalHandle block(GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(kPrefixBytes + length)));
    if (!block)
        return nullptr;
    qb::GlobalLockGuard lock(block.get());
    std::memset(lock.bytes(), 0, kPrefixBytes);
    auto* header = reinterpret_cast<qb::BITMAPINFOHEADER*>(lock.bytes());
    header->biSize = sizeof(qb::BITMAPINFOHEADER);
    header->biWidth = static_cast<int32_t>(page.width);
    header->biHeight = static_cast<int32_t>(page.height);
    header->biPlanes = 1;
    header->biBitCount = 1;
    header->biCompression = PLEXI_BI_GROUP4;
    header->biSizeImage = static_cast<uint32_t>(length);
    DibView view = ViewDib(lock.bytes());
    SetDibResolution(page, view);
    FillGreyLevels(1, page.photometric == PHOTOMETRIC_MINISWHITE, view);
    if (!file.ReadAt(fields.stripOffset, lock.bytes() + kPrefixBytes, static_cast<size_t>(length)))
        return nullptr;
    // The value the DIB loader reports once the page's one strip is decoded.
    if (progress && !ReportProgress(progress, RowProgressValue(progress, page.height, page.height)))
        return nullptr;
    return block.release();
}

} // namespace
} // namespace plexi

extern "C" HGLOBAL Plexi_LoadG4Data(const char* tiffPath, int32_t page, PlexiProgress* progress) {
    using namespace plexi;
    return TrapExport<HGLOBAL>(nullptr, [&]() -> HGLOBAL {
        PlexiProgress* record = AcceptPreparedSlice(progress);
        // Quiet: when the page cannot be had this way, its DIB is loaded next and that load
        // reports what is wrong with the file, once.
        KeptPage kept = OpenKeptPage(tiffPath, page, TiffMessages::Silent, DirectoryRead::Deferred);
        if (!kept)
            return nullptr;
        std::optional<Group4Fields> fields =
            ReadGroup4Fields(kept.tiff(), kept.file(), kept.directoryOffset());
        if (!fields) {
            if (!kept.ReadDirectory())
                return nullptr;
            fields = Group4FieldsOf(kept.tiff());
        }
        return loadGroup4(*fields, kept.file(), record);
    });
}
