// Argument blocks of every command in the table, run through the dispatcher against the real
// host tables in this process, as the channel runs them.
//
// Input: two bytes pick the command, one the reply size, the rest is the argument block. No field
// reaches the machine's files: every field that starts with '/' (the path fields, and the paths
// among the items and sources of the commands whose fields are not fixed) becomes that name
// inside a private folder that holds a two-page PDF (doc.pdf), a one-page TIFF (image.tif) and a
// small picture (picture.bmp), fresh for every input; other texts stay as they are (and path
// fields holding them are refused as relative paths).
#include "commands/command_table.h"
#include "core/tables.h"
#include "imaging/image_library.h"
#include "lifecycle/plugin_lifecycle.h"
#include "testkit/testkit.h"

#include "platform/code_page.h"
#include "platform/runtime_dir.h"
#include "platform/string_resources.h"

#include <tiffio.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Fixture {
    std::string name;
    std::string bytes;
};

std::string WriteFixtureTiff(const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr)
        std::abort();
    constexpr uint32_t kSide = 16;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSide);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSide);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kSide);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    uint8_t row[kSide / 8] = {0xF0, 0x0F};
    for (uint32_t y = 0; y < kSide; ++y)
        TIFFWriteScanline(tif, row, y, 0);
    TIFFClose(tif);
    return qbkit::ReadFile(path);
}

void PutLittleEndian(std::string& bytes, uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes += static_cast<char>(value >> (8 * i) & 0xFF);
}

// A 4 x 3 picture of 24-bit pixels, bottom-up, rows padded to four bytes.
std::string FixtureBmp() {
    constexpr uint32_t kWidth = 4, kHeight = 3, kRow = kWidth * 3, kHeaders = 14 + 40;
    std::string bmp = "BM";
    PutLittleEndian(bmp, kHeaders + kRow * kHeight, 4);
    PutLittleEndian(bmp, 0, 4);
    PutLittleEndian(bmp, kHeaders, 4);
    for (uint32_t v : {40u, kWidth, kHeight})
        PutLittleEndian(bmp, v, 4);
    PutLittleEndian(bmp, 1, 2);
    PutLittleEndian(bmp, 24, 2);
    for (uint32_t v : {0u, kRow * kHeight, 5906u, 5906u, 0u, 0u})
        PutLittleEndian(bmp, v, 4);
    for (uint32_t i = 0; i < kRow * kHeight; ++i)
        bmp += static_cast<char>(i * 37 & 0xFF);
    return bmp;
}

class Sandbox {
public:
    Sandbox() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qbfuzz-args-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        root_ = pattern;
        files_ = root_ + "/files";
        fs::create_directory(files_);
        // Windows, call areas and settings of this process stay in here, away from real hosts.
        qb::SetRuntimeDir(root_ + "/run");
        ::setenv("QB_REGISTRY", (root_ + "/registry").c_str(), 1);

        qbkit::MakePdf(files_ + "/doc.pdf", 2, {{"Title", "fuzz"}});
        fixtures_.push_back({"doc.pdf", qbkit::ReadFile(files_ + "/doc.pdf")});
        fixtures_.push_back({"image.tif", WriteFixtureTiff(files_ + "/image.tif")});
        fixtures_.push_back({"picture.bmp", FixtureBmp()});
    }
    ~Sandbox() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Empties the folder and puts the fixtures back as they were.
    void Reset() const {
        for (const fs::directory_entry& entry : fs::directory_iterator(files_))
            fs::remove_all(entry.path());
        for (const Fixture& f : fixtures_)
            qbkit::WriteFile(files_ + "/" + f.name, f.bytes);
    }

    // True when every fixture still holds its first bytes.
    bool FixturesUnchanged() const {
        for (const Fixture& f : fixtures_) {
            std::error_code error;
            if (!fs::is_regular_file(files_ + "/" + f.name, error) ||
                qbkit::ReadFile(files_ + "/" + f.name) != f.bytes)
                return false;
        }
        return true;
    }

    // "/name" -> the folder's file of that name (only a plain name: never "." or "..", no
    // folders); anything else unchanged.
    std::string MapPath(const std::string& text) const {
        if (text.empty() || text[0] != '/')
            return text;
        std::string name = text.substr(1, 40);
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
                c = '_';
        if (name == "." || name == "..")
            name = "_";
        return files_ + "/" + name;
    }

private:
    std::string root_;
    std::string files_;
    std::vector<Fixture> fixtures_;
};

// The folder goes when the process exits normally, as a fuzz run of a set time does.
const Sandbox& Setup() {
    static const Sandbox sandbox;
    static const bool ready = [] {
        qb::SetHostCodePage("UTF-8");
        qb::SetUserLanguage(qb::kLangEnglish);
        qbhost::RegisterHostTables();
        qbapi::SetupData data{qbapi::kSetupDataVersion, nullptr, &qbhost::CoreTableInstance(),
                              nullptr};
        // The plug-in loads the image library from beside its own file (this program here, where
        // the build puts a copy) for each import and unloads it after. Held here for good: the
        // fuzzer keeps reading the coverage counters of every module it saw loaded.
        return qbsupport::SetupCallback(qbapi::kHandshakeVersion, &data) != 0 &&
               ::dlopen(qbsupport::ImageLibraryPath().c_str(), RTLD_NOW | RTLD_NODELETE) != nullptr;
    }();
    if (!ready)
        std::abort();
    return sandbox;
}

// The block's fields with every absolute path mapped; an unterminated last field stays
// unterminated. The table's path fields are not enough: 2062 and 2101 (and any command whose
// fields are not fixed) take paths among their items.
std::vector<char> BuildBlock(const uint8_t* data, std::size_t size, const Sandbox& sandbox) {
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\0')
            fields.emplace_back();
        else
            fields.back() += static_cast<char>(data[i]);
    }
    const bool terminated = fields.back().empty();
    if (terminated)
        fields.pop_back();
    std::vector<char> block;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string text = sandbox.MapPath(fields[i]);
        block.insert(block.end(), text.begin(), text.end());
        if (i + 1 < fields.size() || terminated)
            block.push_back('\0');
    }
    return block;
}

// The command of that number; any other value picks a row, so that every mutation runs one. By
// number, a checked-in input keeps its command when the table gains rows.
const qbsupport::CommandEntry& PickCommand(uint32_t value) {
    if (const qbsupport::CommandEntry* entry = qbsupport::FindCommand(static_cast<int32_t>(value)))
        return *entry;
    std::size_t count = 0;
    const qbsupport::CommandEntry* table = qbsupport::CommandTable(&count);
    return table[value % count];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const Sandbox& sandbox = Setup();
    const qbsupport::CommandEntry& entry = PickCommand(data[0] | data[1] << 8);
    // The channel guarantees the cleared size; larger areas let bitmaps come back.
    constexpr std::size_t kReplySizes[] = {qbprotocol::kClearedReplySize, 1024, 65536, 1 << 20};
    const std::size_t replySize = kReplySizes[data[2] % std::size(kReplySizes)];

    sandbox.Reset();
    std::vector<char> block = BuildBlock(data + 3, size - 3, sandbox);
    int32_t argLength = static_cast<int32_t>(block.size());
    block.push_back('\0');              // the channel's NUL after the block
    std::vector<char> reply(replySize); // exactly the block: the sanitizers see any overrun
    std::size_t extent = 0;
    const int32_t result =
        qbsupport::DispatchCommand(entry.number, block.data(), argLength,
                                   qbsupport::ReplyBlock{reply.data(), replySize, &extent});
    if (extent > replySize)
        __builtin_trap(); // a reply claimed past its block
    if (result == 0 && !sandbox.FixturesUnchanged())
        __builtin_trap(); // a failed command changed or removed an input file
    return 0;
}
