/*
 * Serves qpdf's reads of a file descriptor through pread, so the position is kept here rather than
 * in the descriptor. Reads smaller than a block come from one buffered block aligned to a multiple
 * of its size, which is reloaded whenever the position leaves it. Reads of a block or more go
 * straight to the caller. Each read sets last_offset to where it began. A read that finds nothing
 * moves the position to the file size, and the object closes the descriptor when destroyed.
 */
#include "model/pread_input.h"

#include <qpdf/QPDFExc.hh>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace qbhost {
namespace {

// 65536 bytes: the buffered block's size and its alignment, and the read length from which reads
// bypass the buffer.
constexpr size_t kBlockSize = 64 << 10;

} // namespace

PreadInputSource::PreadInputSource(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
    block_.resize(kBlockSize);
}

// The descriptor is owned here, so it is closed exactly once, on destruction.
PreadInputSource::~PreadInputSource() {
    ::close(fd_);
}

std::string const& PreadInputSource::getName() const {
    return name_;
}

qpdf_offset_t PreadInputSource::tell() {
    return position_;
}

// Asked of fstat on each call, so a file that grows is seen. A failure throws QPDFExc carrying
// errno's text.
qpdf_offset_t PreadInputSource::fileSize() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        throw QPDFExc(qpdf_e_system, name_, "", position_, std::strerror(errno));
    return st.st_size;
}

// As stdio's seek: a position before the start is refused, one past the end reads nothing.
void PreadInputSource::seek(qpdf_offset_t offset, int whence) {
    // Any whence other than SEEK_SET or SEEK_CUR counts from the file size.
    qpdf_offset_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position_ : fileSize();
    // E.g. base 100: offset -100 gives 0, while -101 is refused. A positive offset that would pass
    // INT64_MAX is refused too.
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset))
        throw std::runtime_error(name_ + ": seek: " + std::strerror(EINVAL));
    position_ = base + offset;
}

void PreadInputSource::rewind() {
    position_ = 0;
}

// Only steps back one byte; the character is not stored, and at 0 the position stays.
void PreadInputSource::unreadCh(char) {
    if (position_ > 0)
        --position_;
}

bool PreadInputSource::loadBlock(qpdf_offset_t offset) {
    // E.g. offset 70000 gives start 65536.
    qpdf_offset_t start = offset - offset % static_cast<qpdf_offset_t>(kBlockSize);
    ssize_t got;
    do {
        got = ::pread(fd_, block_.data(), kBlockSize, start);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        throw QPDFExc(qpdf_e_system, name_, "", offset, std::strerror(errno));
    blockStart_ = start;
    blockLength_ = static_cast<size_t>(got);
    // False when the offset lies at or past the end of what was read, e.g. a 66000-byte file at
    // offset 66000 loads 464 bytes from 65536. The block is replaced either way.
    return offset < blockStart_ + static_cast<qpdf_offset_t>(blockLength_);
}

// Loops because pread may return fewer bytes than asked; it retries on EINTR and stops at end of
// file (0).
size_t PreadInputSource::readDirect(char* buffer, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t got = ::pread(fd_, buffer + done, length - done, position_ + qpdf_offset_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw QPDFExc(qpdf_e_system, name_, "", position_, std::strerror(errno));
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

size_t PreadInputSource::read(char* buffer, size_t length) {
    last_offset = position_;
    size_t done = 0;
    // Stream data and other large reads go straight to the caller.
    if (length >= kBlockSize) {
        done = readDirect(buffer, length);
        position_ += qpdf_offset_t(done);
        return atEndIfNothing(done, length);
    }
    // Each pass copies what the current block holds from the position, reloading when the position
    // is outside it, and stops when a reload finds nothing.
    while (done < length) {
        qpdf_offset_t end = blockStart_ + static_cast<qpdf_offset_t>(blockLength_);
        if ((position_ < blockStart_ || position_ >= end) && !loadBlock(position_))
            break;
        // E.g. block at 65536 holding 464 bytes, position 66000: at = 464, and n is limited to
        // what is left.
        size_t at = static_cast<size_t>(position_ - blockStart_);
        size_t n = std::min(length - done, blockLength_ - at);
        std::memcpy(buffer + done, block_.data() + at, n);
        done += n;
        position_ += qpdf_offset_t(n);
    }
    return atEndIfNothing(done, length);
}

// As qpdf's file input: a read that finds nothing leaves the position at the end of the file.
size_t PreadInputSource::atEndIfNothing(size_t done, size_t length) {
    if (done == 0 && length > 0) {
        position_ = fileSize();
        last_offset = position_;
    }
    return done;
}

// What qpdf's file input does: the offset of the next CR or LF, positioned past the run of them.
// Searched in the block itself: qpdf calls this for every line of a cross-reference table.
qpdf_offset_t PreadInputSource::findAndSkipNextEOL() {
    last_offset = position_;
    qpdf_offset_t found = -1;
    // The scan for the first CR or LF and the skip over the run that follows can each cross block
    // boundaries. found keeps the line end from one block to the next.
    for (;;) {
        qpdf_offset_t end = blockStart_ + static_cast<qpdf_offset_t>(blockLength_);
        if ((position_ < blockStart_ || position_ >= end) && !loadBlock(position_)) {
            position_ = fileSize();
            return found < 0 ? position_ : found;
        }
        const char* data = block_.data();
        size_t at = static_cast<size_t>(position_ - blockStart_);
        if (found < 0) {
            for (; at < blockLength_ && data[at] != '\r' && data[at] != '\n'; ++at) {
            }
            position_ = blockStart_ + qpdf_offset_t(at);
            // No line end in this block: the position now sits at the block's end, so the next
            // pass loads the following block.
            if (at == blockLength_)
                continue;
            found = position_;
        }
        for (; at < blockLength_ && (data[at] == '\r' || data[at] == '\n'); ++at) {
        }
        position_ = blockStart_ + qpdf_offset_t(at);
        // Returns only once a byte that is neither CR nor LF is reached, leaving the position on
        // it.
        if (at < blockLength_)
            return found;
    }
}

} // namespace qbhost
