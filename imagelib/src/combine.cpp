// Plexi_CombineMultiImages: every page of a list of TIFF and JPEG files, in list order, as one
// multi-page TIFF file.
#include "export_guard.h"
#include "file_extension.h"
#include "jpeg_append.h"
#include "output_file.h"
#include "page_loading.h"
#include "tiff_copier.h"
#include "tiff_open.h"

#include <optional>
#include <string_view>

namespace plexi {
namespace {

// Adds one list entry (every page of a TIFF file, or a JPEG file as one page) to `out`.
// An entry that is neither fails: it would add an empty directory.
bool addEntry(TIFF* out, const char* path, PlexiProgress* record) {
    std::string_view name(path);
    auto dot = FindExtension(name);
    if (dot == std::string_view::npos)
        return false;
    std::string_view extension = name.substr(dot);
    if (ExtensionIs(extension, {".jpeg", ".jpg"}))
        return AppendJpegPage(out, path, record) != 0;
    if (ExtensionIs(extension, {".tif", ".tiff"}))
        return CopyTiffFile(out, path, record) != 0;
    return false;
}

bool addAll(TIFF* out, const char* const* inputs, uint32_t count, PlexiProgress* record) {
    for (uint32_t k = 0; k < count; ++k) {
        if (record) {
            record->base = static_cast<int32_t>(100 * k / count);
            record->span = 100 / count;
        }
        if (!addEntry(out, inputs[k], record) || !TIFFWriteDirectory(out))
            return false;
        if (record) {
            record->base = 0;
            record->span = 100;
            if (!ReportProgress(record, (100 * (k + 1) * 100 / count) / 100))
                return false;
        }
    }
    return true;
}

int combine(const char* outputPath, const char* const* inputs, PlexiProgress* progress) {
    if (!outputPath || !inputs)
        return 0;
    uint32_t count = 0;
    while (inputs[count])
        ++count;
    PlexiProgress* record = nullptr;
    if (!AcceptWithOpeningCall(progress, &record))
        return 0;
    std::optional<OutputFile> file = OutputFile::Begin(outputPath, Replace::Allowed);
    if (!file)
        return 0;
    TiffHandle out = file->OpenTiff();
    if (!out)
        return 0;
    bool added = count > 0 && addAll(out.get(), inputs, count, record);
    if (!added || !file->CommitTiff(std::move(out)))
        return 0;
    if (record)
        ReportProgress(record, static_cast<uint32_t>(record->base) + record->span);
    return 1;
}

} // namespace
} // namespace plexi

extern "C" int32_t Plexi_CombineMultiImages(const char* outputPath, const char* const* inputPaths,
                                            PlexiProgress* progress) {
    return plexi::TrapExport<int32_t>(
        0, [&] { return plexi::combine(outputPath, inputPaths, progress); });
}
