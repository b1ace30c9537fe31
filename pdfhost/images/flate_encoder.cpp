#include "images/encoders.h"

#include "core/error_text.h"

#include <zlib.h>

#include <memory>
#include <vector>

namespace qbhost::images {
namespace {

struct DeflateEnd {
    void operator()(z_stream* z) const { deflateEnd(z); }
};

// Runs deflate over input until it has taken all of it (or finished, with Z_FINISH).
void deflateInto(z_stream& z, const std::uint8_t* input, std::size_t size, int flush,
                 std::string& out) {
    z.next_in = const_cast<Bytef*>(input);
    z.avail_in = static_cast<uInt>(size);
    unsigned char chunk[65536];
    int status = Z_OK;
    do {
        z.next_out = chunk;
        z.avail_out = sizeof(chunk);
        status = deflate(&z, flush);
        if (status == Z_STREAM_ERROR)
            Raise(qbapi::err::kGeneral);
        out.append(reinterpret_cast<const char*>(chunk), sizeof(chunk) - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
}

} // namespace

std::string EncodeFlate(PixelRows& rows) {
    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK)
        Raise(qbapi::err::kNoMemory);
    std::unique_ptr<z_stream, DeflateEnd> owner(&z);

    std::string out;
    std::vector<std::uint8_t> row(rows.rowBytes());
    for (std::uint32_t r = 0; r < rows.rowCount(); ++r) {
        rows.next(row.data());
        deflateInto(z, row.data(), row.size(), Z_NO_FLUSH, out);
    }
    deflateInto(z, nullptr, 0, Z_FINISH, out);
    return out;
}

} // namespace qbhost::images
