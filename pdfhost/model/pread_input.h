// qpdf's input from an open file through a block buffer and pread(2). qpdf's own file input seeks
// the stdio stream before nearly every token, one lseek(2) each: reading a 1,000-page file's page
// tree took some 47,000 system calls. Here a seek only moves a number.
#pragma once

#include <qpdf/InputSource.hh>

#include <memory>
#include <string>
#include <vector>

namespace qbhost {

class PreadInputSource : public InputSource {
public:
    // Takes fd (closed with the source); name is what qpdf's messages call the file.
    PreadInputSource(int fd, std::string name);
    ~PreadInputSource() override;
    PreadInputSource(const PreadInputSource&) = delete;
    PreadInputSource& operator=(const PreadInputSource&) = delete;

    qpdf_offset_t findAndSkipNextEOL() override;
    std::string const& getName() const override;
    qpdf_offset_t tell() override;
    void seek(qpdf_offset_t offset, int whence) override;
    void rewind() override;
    size_t read(char* buffer, size_t length) override;
    void unreadCh(char ch) override;

private:
    // Fills the block that holds offset; false at the end of the file.
    bool loadBlock(qpdf_offset_t offset);
    size_t readDirect(char* buffer, size_t length);
    size_t atEndIfNothing(size_t done, size_t length);
    qpdf_offset_t fileSize();

    int fd_;
    std::string name_;
    qpdf_offset_t position_ = 0;
    std::vector<char> block_;
    qpdf_offset_t blockStart_ = 0;
    size_t blockLength_ = 0;
};

} // namespace qbhost
