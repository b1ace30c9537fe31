// Verbs over page loading and the TIFF page queries.
#include "bmp_writer.h"
#include "page_loading.h"
#include "verbs.h"

#include "platform/dib.h"
#include "platform/file_io.h"

#include <cstdio>
#include <memory>

namespace plexi_cli {
namespace {

// The library's own message (on stderr) says what it met; this names the file and the outcome.
int notReadable(const std::string& path) {
    std::fprintf(stderr, "plexi: %s is not a TIFF file that can be read\n", path.c_str());
    return kFailure;
}

// The count is printed even when it is 0, so stdout always gets a number; 0 or less is reported as
// a failure.
int runCount(const std::vector<std::string>& args, const Options&) {
    int32_t pages = Plexi_PageCount(args[0].c_str());
    std::printf("%d\n", pages);
    return pages > 0 ? kSuccess : notReadable(args[0]);
}

// The export answers 0 for "not LZW" and for "not a TIFF" alike; only the first is a result.
int runLzw(const std::vector<std::string>& args, const Options&) {
    // A page count of 0 or less means the file is not a readable TIFF, so that case fails before
    // the LZW answer is trusted.
    if (Plexi_PageCount(args[0].c_str()) <= 0)
        return notReadable(args[0]);
    std::printf("%d\n", Plexi_IsLZW(args[0].c_str()));
    return kSuccess;
}

int pageFailure(const std::vector<std::string>& args) {
    std::fprintf(stderr, "plexi: page %s of %s cannot be read\n", args[1].c_str(), args[0].c_str());
    return kFailure;
}

int runCs(const std::vector<std::string>& args, const Options&) {
    int32_t page = 0;
    // An unreadable page number returns kUsage, which makes main print this verb's usage line.
    if (!ParsePage(args[1], &page))
        return kUsage;
    int32_t code = Plexi_GetCSInfo(args[0].c_str(), page);
    std::printf("%d\n", code);
    // Plexi_GetCSInfo gives 0 on failure, so any nonzero code is a result.
    return code != 0 ? kSuccess : pageFailure(args);
}

int runBps(const std::vector<std::string>& args, const Options&) {
    int32_t page = 0;
    if (!ParsePage(args[1], &page))
        return kUsage;
    int32_t bits = Plexi_GetBPS(args[0].c_str(), page);
    std::printf("%d\n", bits);
    // -1 is Plexi_GetBPS's failure value; 0 or more counts as a result.
    return bits >= 0 ? kSuccess : pageFailure(args);
}

bool isJpeg(const std::string& path) {
    qb::StdioFile file(std::fopen(path.c_str(), "rb"));
    unsigned char magic[2] = {0, 0};
    // A file starting with FF D8 is treated as JPEG; a missing file or one shorter than two bytes
    // is not.
    return file && std::fread(magic, 1, 2, file.get()) == 2 && magic[0] == 0xff && magic[1] == 0xd8;
}

int runDib(const std::vector<std::string>& args, const Options& options) {
    int32_t page = 0;
    if (!ParsePage(args[1], &page))
        return kUsage;
    PlexiProgress storage{};
    PlexiProgress* progress = ProgressRecord(options, &storage);
    // A JPEG goes through JpegFileToDib, which is not given the page number; any other file goes
    // to Plexi_LoadDIB as a TIFF page. progress is null without --progress.
    qb::GlobalHandle dib(isJpeg(args[0]) ? plexi::JpegFileToDib(args[0].c_str(), progress)
                                         : Plexi_LoadDIB(args[0].c_str(), page, progress));
    if (!dib) {
        std::fprintf(stderr, "plexi: cannot load page %d of %s: %s was not written\n", page,
                     args[0].c_str(), args[2].c_str());
        return kFailure;
    }
    // Only a return of 1 from WriteBmpFile counts as written.
    if (plexi::WriteBmpFile(dib.get(), args[2].c_str()) != 1) {
        std::fprintf(stderr, "plexi: cannot write %s\n", args[2].c_str());
        return kFailure;
    }
    return kSuccess;
}

// Added to the registry during static initialisation, before main walks AllVerbs; main checks
// these argument counts.
VerbRegistration registration{
    {"count", "TIFF", 1, runCount},          {"lzw", "TIFF", 1, runLzw},
    {"cs", "TIFF PAGE", 2, runCs},           {"bps", "TIFF PAGE", 2, runBps},
    {"dib", "FILE PAGE OUT.bmp", 3, runDib},
};

} // namespace
} // namespace plexi_cli
