// The qbcall lines of the README's first steps, run as written against a real host: a line
// that stops working, or drifts from this table, fails here.
#include "host_session.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using qbe2e::HostSession;

struct ReadmeLine {
    std::string line;   // as the README shows it
    int exitCode;       // what it exits with
    std::string output; // the file it makes, empty for none
    std::string starts; // how that file (or else standard output or error) starts or shows
};

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

TEST(E2eReadme, FirstStepsRunAsWritten) {
    const char* testdata = std::getenv("QB_TESTDATA");
    const std::string tiff =
        testdata ? std::string(testdata) + "/libtiff-images/rgb-3c-8b.tiff" : "";
    if (tiff.empty() || !std::filesystem::exists(tiff))
        GTEST_SKIP() << "no test TIFF in QB_TESTDATA";
    HostSession host;
    ASSERT_EQ(host.problem(), "");
    const std::string folder = host.file("steps");
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(tiff, folder + "/scan.tif");
    const std::string readme = qbkit::ReadFile(QB_README);

    // In the README's order: each line works on what the ones before it made.
    const ReadmeLine lines[] = {
        {"qbcall import scan.tif scan.pdf", 0, "scan.pdf", "%PDF-"},
        {"qbcall --json 1003 scan.pdf", 0, "", "\"pages\":1"},
        {"qbcall thumbnail scan.pdf 1 200 280 page1.png", 0, "page1.png", "\x89PNG"},
        {"qbcall view scan.pdf 1 400 300 2 0 0 corner.bmp", 0, "corner.bmp", "BM"},
        {"qbcall mask scan.pdf 1 -1 1:0,20,20,0", 0, "scan.pdf", "%PDF-"},
        {"qbcall number-pages scan.pdf --position bottom-right", 0, "scan.pdf", "%PDF-"},
        {"qbcall stamp-text scan.pdf RECEIVED --angle 30 --transparency 50", 0, "scan.pdf",
         "%PDF-"},
        {"qbcall remove-stamps scan.pdf qbcall_text", 0, "scan.pdf", "%PDF-"},
        {"qbcall remove-stamps scan.pdf", 0, "scan.pdf", "%PDF-"},
        {"qbcall fonts fonts.txt", 0, "fonts.txt", ""},
        {"qbcall thumbnail scan.pdf 5 200 280 p5.png", 1, "", "page 5 is out of range: "},
    };
    for (const ReadmeLine& l : lines) {
        SCOPED_TRACE(l.line);
        EXPECT_NE(readme.find(l.line), std::string::npos) << "the README no longer shows it";
        std::vector<std::string> words = Words(l.line);
        words.erase(words.begin()); // "qbcall": the session runs the built one
        qbkit::ProcessResult r = host.CallFrom(folder, words);
        EXPECT_EQ(r.status, l.exitCode) << r.out << r.err;
        if (l.output.empty()) {
            EXPECT_NE((r.out + r.err).find(l.starts), std::string::npos) << r.out << r.err;
            continue;
        }
        std::string made = qbkit::ReadFile(folder + "/" + l.output);
        EXPECT_FALSE(made.empty());
        EXPECT_EQ(made.substr(0, l.starts.size()), l.starts);
    }
}

} // namespace
