// Plexi_LoadDIB against a bare libtiff decode of the same page: every strip read into one small
// reused buffer (stays in cache), and every strip read into a fresh page-sized buffer (what a
// caller that keeps the decoded page pays). What the DIB adds on top of decoding. Pages: an A4 300
// dpi G4 page (2480x3508) and the same size in 24-bit colour, uncompressed and LZW.
// The goal (load within 1.3x of the bare decode) is judged against the page baseline: the loader
// returns the whole page, so the fair bare decode is one that keeps the page too. The table
// printed at the end gives both ratios.
#include "plexi.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <map>
#include <memory>
#include <string>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kWidth = 2480, kHeight = 3508;

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using Tiff = std::unique_ptr<TIFF, TiffCloser>;

// The pages live in a folder of their own, removed at exit.
struct Scratch {
    std::string folder;
    std::vector<std::string> files;
    Scratch() {
        char pattern[] = "/tmp/bench-plexi-XXXXXX";
        const char* made = mkdtemp(pattern);
        folder = made ? made : "";
    }
    ~Scratch() {
        for (const std::string& file : files)
            unlink(file.c_str());
        if (!folder.empty())
            rmdir(folder.c_str());
    }
};

Scratch& scratch() {
    static Scratch instance;
    return instance;
}

// A page that looks like type: short dark runs on lines, with blank margins.
bool inkAt(uint32_t x, uint32_t y) {
    if (x < 200 || x > kWidth - 200 || y < 250 || y > kHeight - 250 || (y / 40) % 2)
        return false;
    uint32_t glyph = (x / 23) * 2654435761u ^ (y / 40) * 40503u;
    return (glyph >> 7) % 5 != 0 && ((x % 23) < 3 || (y % 40) < 4 || ((x + y) % 23) < 3);
}

std::string writePage(const char* name, unsigned samples, uint16_t compression) {
    if (scratch().folder.empty())
        return std::string();
    std::string path = scratch().folder + "/" + name;
    scratch().files.push_back(path);
    Tiff tiff(TIFFOpen(path.c_str(), "w"));
    if (!tiff)
        return std::string();
    TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, samples == 1 ? 1 : 8);
    TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC,
                 samples == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_RGB);
    TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, samples == 1 ? kHeight : 16u);
    TIFFSetField(tiff.get(), TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(tiff.get(), TIFFTAG_YRESOLUTION, 300.0f);
    std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tiff.get())));
    for (uint32_t y = 0; y < kHeight; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (uint32_t x = 0; x < kWidth; ++x) {
            bool ink = inkAt(x, y);
            if (samples == 1) {
                if (ink)
                    row[x / 8] |= uint8_t(0x80 >> (x % 8));
            } else {
                uint8_t* p = &row[3 * x];
                p[0] = ink ? 20 : uint8_t(240 - y % 16);
                p[1] = ink ? 30 : 235;
                p[2] = ink ? 90 : uint8_t(225 + x % 8);
            }
        }
        if (TIFFWriteScanline(tiff.get(), row.data(), y, 0) < 0)
            return std::string();
    }
    return path;
}

const std::string& pagePath(int which) {
    static const std::string g4 = writePage("g4.tif", 1, COMPRESSION_CCITTFAX4);
    static const std::string rgb = writePage("rgb.tif", 3, COMPRESSION_NONE);
    static const std::string lzw = writePage("rgb_lzw.tif", 3, COMPRESSION_LZW);
    return which == 0 ? g4 : which == 1 ? rgb : lzw;
}

void quiet(const char*, const char*, va_list) {}

void BM_PlexiLoadDIB(benchmark::State& state) {
    const std::string& path = pagePath(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        HGLOBAL dib = Plexi_LoadDIB(path.c_str(), 0, nullptr);
        if (!dib) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(dib);
        DIBFree(dib);
    }
}

// Every strip of the page decoded with libtiff alone: into one strip buffer reused for each
// strip (it stays in the cache), or, with `keepPage`, each strip in its place in a page buffer
// allocated per load, as the DIB is.
void bareDecode(benchmark::State& state, bool keepPage) {
    const std::string& path = pagePath(static_cast<int>(state.range(0)));
    TIFFSetWarningHandler(quiet);
    for (auto _ : state) {
        Tiff tiff(TIFFOpen(path.c_str(), "r"));
        if (!tiff) {
            state.SkipWithError("open failed");
            break;
        }
        size_t stripBytes = static_cast<size_t>(TIFFStripSize(tiff.get()));
        uint32_t strips = TIFFNumberOfStrips(tiff.get());
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[keepPage ? stripBytes * strips : stripBytes]);
        for (uint32_t s = 0; s < strips; ++s) {
            uint8_t* target = buffer.get() + (keepPage ? s * stripBytes : 0);
            if (TIFFReadEncodedStrip(tiff.get(), s, target, -1) < 0)
                state.SkipWithError("decode failed");
        }
        benchmark::DoNotOptimize(buffer.get());
    }
}

void BM_BareLibtiffDecode(benchmark::State& state) {
    bareDecode(state, false);
}

void BM_BareLibtiffDecodeToPage(benchmark::State& state) {
    bareDecode(state, true);
}

// 0: G4 bilevel, 1: 24-bit uncompressed, 2: 24-bit LZW.
BENCHMARK(BM_PlexiLoadDIB)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLibtiffDecode)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLibtiffDecodeToPage)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The console output, then the load against both baselines per page: CPU times, the median of
// the repetitions when there are several.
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
        out << "\nLoad against the bare decode (CPU ms). Goal: load / page <= 1.3\n"
            << std::left << std::setw(22) << "file" << std::right << std::setw(9) << "load"
            << std::setw(9) << "page" << std::setw(14) << "load / page" << std::setw(9) << "cache"
            << std::setw(15) << "load / cache"
            << "\n";
        const char* names[] = {"G4 bilevel", "24-bit uncompressed", "24-bit LZW"};
        for (int page = 0; page < 3; ++page) {
            std::string arg = std::to_string(page);
            double load = find("BM_PlexiLoadDIB", arg),
                   keep = find("BM_BareLibtiffDecodeToPage", arg),
                   cache = find("BM_BareLibtiffDecode", arg);
            if (load <= 0 || keep <= 0 || cache <= 0)
                continue; // filtered out or failed
            out << std::left << std::setw(22) << names[page] << std::right << std::fixed
                << std::setprecision(2) << std::setw(9) << load << std::setw(9) << keep
                << std::setw(13) << load / keep << "x" << std::setw(9) << cache << std::setw(14)
                << load / cache << "x\n";
        }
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
    // Other output formats keep the library's own reporter.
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
