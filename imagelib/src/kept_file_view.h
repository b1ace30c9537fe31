// The kept file's bytes, mapped once for libtiff and for our own reads of its directory links.
// Each page of a mapping costs a fault the first time it is touched, which is dear where a
// virtual machine traps every one (about 15 us here): two mappings of the same file (libtiff's
// own and ours) paid that twice for every directory. A file of up to kPopulateBytes is mapped
// with its pages filled in one go, cheaper than faulting them in one by one; a larger one, of
// which a caller may want one page, faults in what is read.
#pragma once

#include "c_handles.h"

#include <cstddef>
#include <cstdint>
#include <tiffio.h>

namespace plexi {

constexpr uint64_t kPopulateBytes = uint64_t(32) << 20;

class KeptFileView {
public:
    // Takes the descriptor, of a file of `size` bytes; it is closed with the object.
    KeptFileView(int fd, uint64_t size);
    KeptFileView(const KeptFileView&) = delete;
    KeptFileView& operator=(const KeptFileView&) = delete;
    ~KeptFileView();

    // `count` bytes at `offset`; false when the file holds fewer or the read fails.
    bool ReadAt(uint64_t offset, void* out, size_t count) const;
    uint64_t size() const { return size_; }

    // A libtiff handle for reading that maps the file through this object (as TIFFFdOpen would
    // map it itself, so libtiff reads it exactly as then), which must outlive the handle. Null
    // on failure, reported through `options`' handlers.
    TIFF* OpenTiff(const char* name, TIFFOpenOptions* options);

private:
    // Up to `count` bytes at `offset`, fewer where the file ends or the read fails; the bytes read.
    size_t readSome(uint64_t offset, void* out, size_t count) const;

    static tmsize_t readProc(thandle_t self, void* out, tmsize_t count);
    static tmsize_t writeProc(thandle_t, void*, tmsize_t);
    static toff_t seekProc(thandle_t self, toff_t offset, int whence);
    static int closeProc(thandle_t);
    static toff_t sizeProc(thandle_t self);
    static int mapProc(thandle_t self, void** base, toff_t* size);
    static void unmapProc(thandle_t, void*, toff_t);

    int fd_;
    uint64_t size_;
    uint64_t position_ = 0; // libtiff's reading position, for what it reads before it maps
    FileMapping mapping_;
};

} // namespace plexi
