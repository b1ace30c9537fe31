// Working buffers of the copier: allocated without throwing, sized by libtiff's own size
// computations (which refuse overflowing sizes by returning 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace plexi {

class CopyBuffer {
public:
    // Zero-filled; empty (false) when `bytes` is 0 or negative, or memory is short.
    explicit CopyBuffer(int64_t bytes) {
        if (bytes <= 0 || static_cast<uint64_t>(bytes) > kMaxBytes)
            return;
        data_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]);
        if (data_) {
            size_ = static_cast<size_t>(bytes);
            std::memset(data_.get(), 0, size_);
        }
    }
    explicit operator bool() const { return data_ != nullptr; }
    uint8_t* get() const { return data_.get(); }
    size_t size() const { return size_; }

    // A whole decoded page never needs more than this; anything larger is a hostile header.
    static constexpr uint64_t kMaxBytes = uint64_t{1} << 32;

private:
    std::unique_ptr<uint8_t[]> data_;
    size_t size_ = 0;
};

} // namespace plexi
