/*
 * Owns a descriptor and its size, and serves reads from a memory mapping when one was made at
 * construction, else by pread. The same object answers direct ReadAt calls, such as those of the
 * Group 4 directory reader, and acts as libtiff's client stream. The stream keeps its own
 * position_ and is read-only: writes fail and close does nothing. Only the destructor unmaps and
 * closes the descriptor.
 */
#include "kept_file_view.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace plexi {
namespace {

// Reads until `count` bytes are in or the file ends; the bytes read.
size_t preadFully(int fd, uint8_t* out, size_t count, uint64_t offset) {
    size_t done = 0;
    // pread may return fewer bytes than asked, so the loop goes on. EINTR is retried, and end of
    // file or an error stops the loop with a short count.
    while (done < count) {
        ssize_t n = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

} // namespace

KeptFileView::KeptFileView(int fd, uint64_t size) : fd_(fd), size_(size) {
    // No mapping is made for an empty file, or for one whose size does not fit size_t. Those files
    // are read through pread.
    if (size > 0 && size <= SIZE_MAX)
        mapping_ = FileMapping::Map(fd, static_cast<size_t>(size), size <= kPopulateBytes);
}

KeptFileView::~KeptFileView() {
    // The mapping is released before the descriptor is closed, rather than by member destruction
    // after the body.
    mapping_ = FileMapping();
    if (fd_ >= 0)
        ::close(fd_);
}

bool KeptFileView::ReadAt(uint64_t offset, void* out, size_t count) const {
    // Reads are all or nothing. Comparing count with size_ - offset cannot overflow: with size
    // 100, offset 90 and count 20, it fails without reading.
    return offset <= size_ && count <= size_ - offset && readSome(offset, out, count) == count;
}

size_t KeptFileView::readSome(uint64_t offset, void* out, size_t count) const {
    if (offset >= size_)
        return 0;
    // Clamps the read to the end: with size 100, offset 90 and count 20, 10 bytes are read.
    count = static_cast<size_t>(std::min<uint64_t>(count, size_ - offset));
    if (!mapping_)
        return preadFully(fd_, static_cast<uint8_t*>(out), count, offset);
    std::memcpy(out, mapping_.data() + offset, count);
    return count;
}

TIFF* KeptFileView::OpenTiff(const char* name, TIFFOpenOptions* options) {
    TIFF* tiff = TIFFClientOpenExt(name, "r", this, &readProc, &writeProc, &seekProc, &closeProc,
                                   &sizeProc, &mapProc, &unmapProc, options);
    // Callers that map stored strips themselves find the descriptor as with TIFFFdOpen.
    if (tiff)
        TIFFSetFileno(tiff, fd_);
    return tiff;
}

tmsize_t KeptFileView::readProc(thandle_t self, void* out, tmsize_t count) {
    auto* view = static_cast<KeptFileView*>(self);
    if (count <= 0)
        return 0;
    size_t n = view->readSome(view->position_, out, static_cast<size_t>(count));
    // The position advances only by the bytes actually read.
    view->position_ += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t KeptFileView::writeProc(thandle_t, void*, tmsize_t) {
    return -1;
}

toff_t KeptFileView::seekProc(thandle_t self, toff_t offset, int whence) {
    auto* view = static_cast<KeptFileView*>(self);
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
        return static_cast<toff_t>(-1);
    uint64_t base = whence == SEEK_CUR ? view->position_ : whence == SEEK_END ? view->size_ : 0;
    // A position past the end is allowed, and reads there return 0; only positions above INT64_MAX
    // are refused.
    if (offset > uint64_t(INT64_MAX) - base)
        return static_cast<toff_t>(-1);
    view->position_ = base + offset;
    return view->position_;
}

int KeptFileView::closeProc(thandle_t) {
    return 0; // the descriptor goes with the object
}

toff_t KeptFileView::sizeProc(thandle_t self) {
    return static_cast<KeptFileView*>(self)->size_;
}

int KeptFileView::mapProc(thandle_t self, void** base, toff_t* size) {
    auto* view = static_cast<KeptFileView*>(self);
    if (!view->mapping_)
        return 0; // libtiff then reads through readProc, as when its own mapping fails
    *base = const_cast<uint8_t*>(view->mapping_.data());
    *size = view->size_;
    return 1;
}

// Nothing to undo, because the mapping belongs to the view until its destructor.
void KeptFileView::unmapProc(thandle_t, void*, toff_t) {}

} // namespace plexi
