// Checks of an imported PDF with tools that share no code with ours: pdfinfo, pdfimages, qpdf.
#pragma once

#include <string>
#include <vector>

namespace importtest {

// One row of `pdfimages -list`.
struct ListedImage {
    int page = 0;
    int width = 0, height = 0;
    std::string colour; // gray, rgb, index, ...
    int components = 0, bitsPerComponent = 0;
    std::string encoding; // ccitt, image (Flate), jpeg, ...
};
std::vector<ListedImage> ListImages(const std::string& pdf);

// "W x H" of each page as pdfinfo prints it, e.g. "595.2 x 841.92".
std::vector<std::string> PageSizes(const std::string& pdf);
// A field of pdfinfo's summary ("PDF version", "Creator", "Linearized", ...).
std::string InfoField(const std::string& pdf, const std::string& field);

// qpdf --check and --check-linearization both pass.
bool QpdfChecksPass(const std::string& pdf, std::string* output);

} // namespace importtest
