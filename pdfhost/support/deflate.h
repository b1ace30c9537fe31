// zlib streams (FlateDecode data) made with zlib's deflate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace qbhost {

// Compresses data handed in piece by piece. Raises kNoMemory when zlib cannot start.
class Deflater {
public:
    // `expectedSize`: about how many bytes will come. A small stream gets a window and hash table
    // to match, which zlib sets up in a fraction of the time of its default ones.
    explicit Deflater(std::size_t expectedSize = std::numeric_limits<std::size_t>::max());
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    void add(const std::uint8_t* data, std::size_t size);
    // The whole compressed stream; add must not be called after it.
    std::string finish();

private:
    void run(const std::uint8_t* data, std::size_t size, int flush);

    struct State;
    std::unique_ptr<State> state_;
    std::string out_;
};

// data as one zlib stream.
std::string Deflate(const std::string& data);

} // namespace qbhost
