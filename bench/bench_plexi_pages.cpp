// Every page of a long multi-page TIFF loaded as an import loads it: the page count, then each
// page by number (Plexi_LoadDIB), against libtiff alone reading the same file from the first page
// to the last (TIFFReadDirectory and a decode of each page's strip). Files of 2,000 and 20,000
// small Group 4 pages; the goal is time linear in the pages: 20,000 within 12x of 2,000. The table
// printed at the end gives both ratios.
#include "page_directory.h"
#include "plexi.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <iomanip>
#include <map>
#include <memory>
#include <string>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kSide = 64;

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using Tiff = std::unique_ptr<TIFF, TiffCloser>;

// The files, removed at exit.
struct Files {
    std::map<int64_t, std::string> paths;
    ~Files() {
        for (const auto& entry : paths)
            unlink(entry.second.c_str());
    }
};

// `pages` pages of a few ruled lines each, every one a little different.
std::string writePages(int64_t pages) {
    std::string path =
        "/tmp/bench-plexi-pages-" + std::to_string(getpid()) + "-" + std::to_string(pages) + ".tif";
    Tiff tiff(TIFFOpen(path.c_str(), "w"));
    if (!tiff)
        return std::string();
    std::vector<uint8_t> row(kSide / 8);
    for (int64_t p = 0; p < pages; ++p) {
        TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, kSide);
        TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, kSide);
        TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, kSide);
        for (uint32_t y = 0; y < kSide; ++y) {
            std::fill(row.begin(), row.end(), 0);
            if ((y + p) % 9 == 0)
                std::fill(row.begin() + 1, row.end() - 1, 0xff);
            TIFFWriteScanline(tiff.get(), row.data(), y, 0);
        }
        if (!TIFFWriteDirectory(tiff.get()))
            return std::string();
    }
    return path;
}

const std::string& pathFor(int64_t pages) {
    static Files files;
    std::string& path = files.paths[pages];
    if (path.empty())
        path = writePages(pages);
    return path;
}

void quiet(const char*, const char*, va_list) {}

// As the plug-in's import: the library starts without the file kept (it is loaded per import).
void BM_PlexiEveryPage(benchmark::State& state) {
    const std::string& path = pathFor(state.range(0));
    for (auto _ : state) {
        plexi::ForgetKeptFile();
        int32_t pages = Plexi_PageCount(path.c_str());
        if (pages != state.range(0)) {
            state.SkipWithError("wrong page count");
            break;
        }
        for (int32_t page = 0; page < pages; ++page) {
            HGLOBAL dib = Plexi_LoadDIB(path.c_str(), page, nullptr);
            if (!dib) {
                state.SkipWithError("load failed");
                return;
            }
            DIBFree(dib);
        }
    }
}

void BM_LibtiffEveryPage(benchmark::State& state) {
    const std::string& path = pathFor(state.range(0));
    TIFFSetWarningHandler(quiet);
    std::vector<uint8_t> strip(kSide * kSide / 8);
    for (auto _ : state) {
        Tiff tiff(TIFFOpen(path.c_str(), "r"));
        int64_t pages = 0;
        do {
            if (!tiff || TIFFReadEncodedStrip(tiff.get(), 0, strip.data(), -1) < 0) {
                state.SkipWithError("decode failed");
                return;
            }
            benchmark::DoNotOptimize(strip.data());
            ++pages;
        } while (TIFFReadDirectory(tiff.get()));
        if (pages != state.range(0))
            state.SkipWithError("wrong page count");
    }
}

BENCHMARK(BM_PlexiEveryPage)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtiffEveryPage)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The console output, then: each file's time against libtiff's, and the long file's time against
// the short one's. CPU times, the median of the repetitions when there are several.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (median || single)
                times_[run.run_name.function_name][run.run_name.args] = run.GetAdjustedCPUTime();
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        out << "\nEvery page loaded (CPU ms). Goal: 20000 pages / 2000 pages <= 12\n"
            << std::left << std::setw(8) << "pages" << std::right << std::setw(11) << "ours"
            << std::setw(11) << "libtiff" << std::setw(16) << "ours / libtiff\n";
        for (const char* pages : {"2000", "20000"}) {
            double ours = find("BM_PlexiEveryPage", pages),
                   peer = find("BM_LibtiffEveryPage", pages);
            if (ours <= 0 || peer <= 0)
                continue;
            out << std::left << std::setw(8) << pages << std::right << std::fixed
                << std::setprecision(1) << std::setw(11) << ours << std::setw(11) << peer
                << std::setprecision(2) << std::setw(14) << ours / peer << "x\n";
        }
        double shortFile = find("BM_PlexiEveryPage", "2000"),
               longFile = find("BM_PlexiEveryPage", "20000");
        if (shortFile > 0 && longFile > 0)
            out << "ours, 20000 / 2000 pages: " << std::setprecision(2) << longFile / shortFile
                << "x\n";
    }

private:
    double find(const std::string& function, const std::string& arg) const {
        auto byFunction = times_.find(function);
        if (byFunction == times_.end())
            return 0;
        auto byArg = byFunction->second.find(arg);
        return byArg == byFunction->second.end() ? 0 : byArg->second;
    }

    std::map<std::string, std::map<std::string, double>> times_;
};

} // namespace

int main(int argc, char** argv) {
    bool console = true;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_format=", 19) == 0)
            console = std::strcmp(argv[i] + 19, "console") == 0;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    if (console)
        benchmark::RunSpecifiedBenchmarks(&reporter);
    else
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
