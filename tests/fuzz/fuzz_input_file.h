// The fuzz input written to a temporary file, for parsers that only read from paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace qbfuzz {

class InputFile {
public:
    // `suffix` is the extension the parser expects (".tif", ".ini"...); the file is removed
    // when this goes out of scope.
    InputFile(const uint8_t* data, std::size_t size, const std::string& suffix) {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern =
            std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/qbfuzz-XXXXXX" + suffix;
        int fd = ::mkstemps(pattern.data(), static_cast<int>(suffix.size()));
        if (fd < 0)
            std::abort();
        path_ = pattern;
        std::size_t done = 0;
        while (done < size) {
            ssize_t n = ::write(fd, data + done, size - done);
            if (n <= 0)
                std::abort();
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
    ~InputFile() { ::unlink(path_.c_str()); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& path() const { return path_; }
    const char* c_str() const { return path_.c_str(); }

private:
    std::string path_;
};

} // namespace qbfuzz
