// Helpers shared by the plug-in's tests and the end-to-end tests: scratch folders, small PDFs
// with chosen information entries, encryption through the qpdf tool, and child processes that
// are never waited for without a bound.
#pragma once

#include "scratch_files.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace qbkit {

using qbtestsupport::TempDir;

// Information entries as raw PDF string bytes (PDFDocEncoding, or UTF-16BE with its BOM).
using InfoEntries = std::map<std::string, std::string>;

// Writes a PDF of `pages` pages; without entries it has no /Info dictionary.
void MakePdf(const std::string& path, int pages, const InfoEntries& info = {});
// Every page's content stream, decoded, one string per page (read with qpdf).
std::vector<std::string> PageContents(const std::string& path);
// UTF-16BE with a byte-order mark, from UTF-8 text.
std::string Utf16BeText(const std::string& utf8);
// How many times `needle` stands in `text`, overlapping ones counted.
std::size_t Count(const std::string& text, const std::string& needle);

using qbtestsupport::ReadFile;
using qbtestsupport::WriteFile;

struct ProcessResult {
    int status = -1; // exit status, 128 + signal, or -1 when it could not run
    bool timedOut = false;
    std::string out;
    std::string err;
};

// Runs argv[0] (a path, or a name looked up in PATH) with extra environment entries
// ("NAME=value"), killing it when it runs longer than timeoutSeconds.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& env = {}, int timeoutSeconds = 60);

// qpdf's encryption: 256-bit AES with the given passwords and extra restriction flags such as
// "--modify=none". Returns true when qpdf succeeded.
bool EncryptPdf(const std::string& in, const std::string& out, const std::string& user,
                const std::string& owner, const std::vector<std::string>& restrictions = {});

} // namespace qbkit
