// Verbs over the page copier, BMP saving, combining and EPSON Scan files.
#include "bmp_writer.h"
#include "verbs.h"

#include <cstdio>

namespace plexi_cli {
namespace {

int result(bool ok) {
    return ok ? kSuccess : kFailure;
}

// The library has said why (its messages go to stderr); this names what was not written.
int written(bool ok, const std::string& what, const std::string& path) {
    // Prints only on failure, then maps ok to the exit code.
    if (!ok)
        std::fprintf(stderr, "plexi: %s: %s was not written\n", what.c_str(), path.c_str());
    return result(ok);
}

int runSaveBmp(const std::vector<std::string>& args, const Options&) {
    int32_t page = 0;
    if (!ParsePage(args[1], &page))
        return kUsage;
    // Only a return of 1 counts as saved. The message names the page as typed, e.g. "page 3 of
    // a.tif".
    return written(Plexi_SaveBMP(args[0].c_str(), page, args[2].c_str()) == 1,
                   "page " + args[1] + " of " + args[0], args[2]);
}

int runSaveTiff(const std::vector<std::string>& args, const Options&) {
    int32_t page = 0;
    if (!ParsePage(args[1], &page))
        return kUsage;
    return written(Plexi_SaveTIFF(args[0].c_str(), page, args[2].c_str()) == 1,
                   "page " + args[1] + " of " + args[0], args[2]);
}

int runCombine(const std::vector<std::string>& args, const Options& options) {
    // Every argument after the output becomes an entry of a null-terminated array. The c_str
    // pointers are used only while args is alive.
    std::vector<const char*> inputs;
    for (size_t i = 1; i < args.size(); ++i)
        inputs.push_back(args[i].c_str());
    inputs.push_back(nullptr);
    PlexiProgress storage{};
    PlexiProgress* progress = ProgressRecord(options, &storage);
    // Any nonzero return counts as success, as the header gives nonzero when every input was
    // added.
    return written(Plexi_CombineMultiImages(args[0].c_str(), inputs.data(), progress) != 0,
                   "combine", args[0]);
}

int runEpsonCount(const std::vector<std::string>& args, const Options&) {
    int32_t pages = EPSONScan_PageCount(args[0].c_str());
    std::printf("%d\n", pages);
    if (pages <= 0)
        std::fprintf(stderr, "plexi: %s is not an EPSON Scan file that can be read\n",
                     args[0].c_str());
    // The count reaches stdout before the check, so a 0 is printed too.
    return result(pages > 0);
}

int runEpsonLoad(const std::vector<std::string>& args, const Options& options) {
    int32_t page = 0;
    if (!ParsePage(args[1], &page))
        return kUsage;
    PlexiProgress storage{};
    PlexiProgress* progress = ProgressRecord(options, &storage);
    qb::GlobalHandle dib(EPSONScan_LoadDIB(args[0].c_str(), page, progress));
    // A null handle skips the write, and both failures give the same message.
    return written(dib && plexi::WriteBmpFile(dib.get(), args[2].c_str()) == 1,
                   "page " + args[1] + " of " + args[0], args[2]);
}

int runEpsonConvert(const std::vector<std::string>& args, const Options& options) {
    PlexiProgress storage{};
    PlexiProgress* progress = ProgressRecord(options, &storage);
    // The message reads "plexi: FILE: OUT was not written", with the EPSON file first and the
    // output second.
    return written(Plexi_ConvertFromEpsonScan(args[0].c_str(), args[1].c_str(), progress) == 1,
                   args[1], args[0]);
}

// With moreAllowed, combine passes main's check with the output and one input or any number more.
const VerbRegistration registration{
    {"save-bmp", "TIFF PAGE OUT.bmp", 3, runSaveBmp},
    {"save-tiff", "SRC PAGE DST", 3, runSaveTiff},
    {"combine", "OUT IN...", 2, runCombine, true},
    {"epson-count", "FILE", 1, runEpsonCount},
    {"epson-load", "FILE PAGE OUT.bmp", 3, runEpsonLoad},
    {"epson-convert", "OUT FILE", 2, runEpsonConvert},
};

} // namespace
} // namespace plexi_cli
