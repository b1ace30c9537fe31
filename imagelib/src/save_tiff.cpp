// Plexi_SaveTIFF: one page of a TIFF file copied into a new single-page TIFF file.
#include "export_guard.h"
#include "output_file.h"
#include "tiff_copier.h"
#include "tiff_open.h"

#include <optional>
#include <sys/stat.h>

namespace plexi {
namespace {

int saveTiff(const char* sourcePath, int32_t page, const char* newPath) {
    if (!sourcePath || !newPath || !*newPath || page < 0)
        return 0;
    // The library never overwrites a file with a single page: refused before any work, and the
    // name claimed in one step with the check when the copy starts.
    struct stat existing {};
    if (::lstat(newPath, &existing) == 0)
        return 0;
    TiffHandle in = OpenTiff(sourcePath, "r");
    if (!in || !TIFFSetDirectory(in.get(), static_cast<tdir_t>(page)))
        return 0;
    std::optional<OutputFile> file = OutputFile::Begin(newPath, Replace::Never);
    if (!file)
        return 0;
    TiffHandle out = file->OpenTiff();
    if (!out)
        return 0;
    ResetCopySettings();
    bool ok = CopyTiffPage(in.get(), out.get()) && TIFFWriteDirectory(out.get());
    return ok && file->CommitTiff(std::move(out)) ? 1 : 0;
}

} // namespace
} // namespace plexi

extern "C" int32_t Plexi_SaveTIFF(const char* sourcePath, int32_t page, const char* newPath) {
    return plexi::TrapExport<int32_t>(0,
                                      [&] { return plexi::saveTiff(sourcePath, page, newPath); });
}
