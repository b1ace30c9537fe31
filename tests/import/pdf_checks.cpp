/*
 * Runs poppler's pdfimages and pdfinfo, and qpdf, through RunProcess and reads their standard
 * output line by line; each function stands alone and needs no order of calls.
 */
#include "pdf_checks.h"

#include "testkit/testkit.h"

#include <sstream>

namespace importtest {

std::vector<ListedImage> ListImages(const std::string& pdf) {
    qbkit::ProcessResult r = qbkit::RunProcess({"pdfimages", "-list", pdf});
    std::vector<ListedImage> images;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        ListedImage image;
        int number = 0;
        std::string type;
        // Lines that do not yield all nine leading fields are skipped; the image number and type
        // are read and dropped, and columns after the encoding are ignored.
        if (!(fields >> image.page >> number >> type >> image.width >> image.height >>
              image.colour >> image.components >> image.bitsPerComponent >> image.encoding))
            continue; // the two heading lines
        images.push_back(image);
    }
    return images;
}

std::vector<std::string> PageSizes(const std::string& pdf) {
    qbkit::ProcessResult r = qbkit::RunProcess({"pdfinfo", "-f", "1", "-l", "9999", pdf});
    std::vector<std::string> sizes;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::size_t at = line.find(" size: ");
        if (line.rfind("Page ", 0) != 0 || at == std::string::npos)
            continue;
        // at + 6 is the space after "size:"; the padding is skipped and the text is cut before "
        // pts", leaving e.g. "612 x 792".
        std::string rest = line.substr(line.find_first_not_of(' ', at + 6));
        sizes.push_back(rest.substr(0, rest.find(" pts")));
    }
    return sizes;
}

std::string InfoField(const std::string& pdf, const std::string& field) {
    qbkit::ProcessResult r = qbkit::RunProcess({"pdfinfo", pdf});
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(field + ":", 0) == 0) {
            std::size_t start = line.find_first_not_of(' ', field.size() + 1);
            // A present but blank field gives an empty string, an absent one "<missing>".
            return start == std::string::npos ? "" : line.substr(start);
        }
    return "<missing>";
}

bool QpdfChecksPass(const std::string& pdf, std::string* output) {
    qbkit::ProcessResult check = qbkit::RunProcess({"qpdf", "--check", pdf});
    qbkit::ProcessResult lin = qbkit::RunProcess({"qpdf", "--check-linearization", pdf});
    *output = check.out + check.err + lin.out + lin.err;
    // The output holds both tools' text whatever their status, for the failure message.
    return check.status == 0 && lin.status == 0;
}

} // namespace importtest
