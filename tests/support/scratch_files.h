// Scratch folders and whole-file reads and writes for tests.
#pragma once

#include <string>

namespace qbtestsupport {

// A fresh folder under the system's temporary folder, removed with all it holds (even what a
// test made read-only) when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

} // namespace qbtestsupport
