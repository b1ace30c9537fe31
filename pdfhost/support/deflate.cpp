#include "support/deflate.h"

#include "core/error_text.h"
#include "handles/c_handles.h"

#include <algorithm>

namespace qbhost {

struct Deflater::State {
    z_stream z{};
    ScopedDeflateStream started; // set once deflateInit2 has succeeded
};

namespace {

// The smallest window (at least zlib's 512 bytes) that holds expectedSize bytes, and a hash
// table that grows with it up to zlib's default.
int windowBitsFor(std::size_t expectedSize) {
    int bits = 9;
    while (bits < MAX_WBITS && (std::size_t{1} << bits) < expectedSize)
        ++bits;
    return bits;
}

} // namespace

Deflater::Deflater(std::size_t expectedSize) : state_(std::make_unique<State>()) {
    int windowBits = windowBitsFor(expectedSize);
    int memLevel = std::max(1, std::min(8, windowBits - 7));
    if (deflateInit2(&state_->z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, memLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        Raise(qbapi::err::kNoMemory);
    state_->started.reset(&state_->z);
}

Deflater::~Deflater() = default;

void Deflater::add(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kPiece = std::size_t{1} << 30; // zlib counts input in 32 bits
    for (std::size_t done = 0; done < size; done += kPiece)
        run(data + done, std::min(kPiece, size - done), Z_NO_FLUSH);
}

std::string Deflater::finish() {
    run(nullptr, 0, Z_FINISH);
    return std::move(out_);
}

// Runs deflate over the input until it has taken all of it (or finished, with Z_FINISH).
void Deflater::run(const std::uint8_t* data, std::size_t size, int flush) {
    z_stream& z = state_->z;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    unsigned char chunk[65536];
    int status = Z_OK;
    do {
        z.next_out = chunk;
        z.avail_out = sizeof(chunk);
        status = deflate(&z, flush);
        if (status == Z_STREAM_ERROR)
            Raise(qbapi::err::kGeneral);
        out_.append(reinterpret_cast<const char*>(chunk), sizeof(chunk) - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
}

std::string Deflate(const std::string& data) {
    Deflater deflater(data.size());
    deflater.add(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    return deflater.finish();
}

} // namespace qbhost
