// The TIFF file last asked for, kept open between calls together with the offsets of its pages'
// directories: loading page i of a long file reads one directory instead of walking i of them, and
// the file is not opened and its first directory read again for every page. The kept file is only
// used while it is the same, unchanged file (device, inode, size, modification and change times
// to the nanosecond); anything else is opened afresh. One file is kept, with the offsets of at
// most kMaxPages pages (about 50 bytes a page with the set that refuses loops).
#pragma once

#include "kept_file_view.h"
#include "tiff_open.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <tiffio.h>

namespace plexi {

// libtiff's own limit on the directories of a file.
constexpr uint32_t kMaxPages = uint32_t(1) << 20;

struct KeptFile;

// When libtiff reads the page's directory: at once, or when a caller that reads what it needs
// from the file itself asks for it.
enum class DirectoryRead { Now, Deferred };

// One page of the kept file, current in its handle, for the length of one call. Holds the keeper's
// lock: Plexi calls do not overlap, the lock only keeps a caller who breaks that rule safe.
class KeptPage {
public:
    KeptPage() = default;
    // The handle, with the page current once its directory has been read.
    TIFF* tiff() const;
    const KeptFileView& file() const;
    uint64_t directoryOffset() const;
    // Has libtiff read the page's directory (a deferred one) and makes the page current; false
    // when it cannot.
    bool ReadDirectory();
    explicit operator bool() const { return kept_ != nullptr; }

private:
    friend KeptPage OpenKeptPage(const char*, int32_t, TiffMessages, DirectoryRead);
    std::unique_lock<std::mutex> lock_;
    KeptFile* kept_ = nullptr;
    int32_t page_ = 0;
};

// Page `page` (0 = first) of the TIFF at `path` made current. Empty when the file cannot be opened
// or has no such page, or its directory is read now and cannot be. With messages shown, libtiff's
// messages while the call lasts name the page, and a page the file names but whose directory
// cannot be read is reported as such.
KeptPage OpenKeptPage(const char* path, int32_t page, TiffMessages messages,
                      DirectoryRead read = DirectoryRead::Now);

// The pages the file's chain of directories names: 0 when the file cannot be opened. A page whose
// directory is named but cannot be read (past the end of the file, cut short, or a link back into
// the chain) is counted, and reported: loading it fails and says why.
int32_t CountKeptPages(const char* path);

// Closes the kept file, for callers that know it is gone (a temporary file about to be removed).
void ForgetKeptFile();

// The link to the next directory stored at the end of the directory at `offset`, read straight
// from the file (two small reads instead of libtiff parsing the whole directory again): 0 after
// the last directory, nothing when it cannot be read.
std::optional<uint64_t> NextDirectoryLink(TIFF* tiff, uint64_t offset);

} // namespace plexi
