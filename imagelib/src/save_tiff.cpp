// Plexi_SaveTIFF: one page of a TIFF file copied into a new single-page TIFF file.
#include "export_guard.h"
#include "output_file.h"
#include "tiff_copier.h"
#include "tiff_open.h"

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace plexi {
namespace {

// Creates `path` only when nothing exists there yet: the library never overwrites a file with a
// single page, and the check and the creation are one step.
TiffHandle createNewTiff(const char* path, bool* created) {
    *created = false;
    int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    *created = true;
    TiffOpenOptionsHandle options = MakeTiffOpenOptions(TiffMessages::Shown, 0);
    TIFF* tiff = options ? TIFFFdOpenExt(fd, path, "w", options.get()) : nullptr;
    if (!tiff)
        ::close(fd);
    return TiffHandle(tiff);
}

int saveTiff(const char* sourcePath, int32_t page, const char* newPath) {
    if (!sourcePath || !newPath || !*newPath || page < 0)
        return 0;
    TiffHandle in = OpenTiff(sourcePath, "r");
    if (!in || !TIFFSetDirectory(in.get(), static_cast<tdir_t>(page)))
        return 0;
    bool created = false;
    TiffHandle out = createNewTiff(newPath, &created);
    if (!created)
        return 0;
    // A page that could not be copied leaves no file behind: the target did not exist before.
    RemoveUnlessKept partial(newPath);
    if (!out)
        return 0;
    ResetCopySettings();
    bool ok = CopyTiffPage(in.get(), out.get()) && TIFFWriteDirectory(out.get());
    out.reset();
    if (ok)
        partial.keep();
    return ok ? 1 : 0;
}

} // namespace
} // namespace plexi

extern "C" int32_t Plexi_SaveTIFF(const char* sourcePath, int32_t page, const char* newPath) {
    return plexi::TrapExport<int32_t>(0,
                                      [&] { return plexi::saveTiff(sourcePath, page, newPath); });
}
