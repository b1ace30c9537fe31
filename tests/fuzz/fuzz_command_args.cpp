// Argument blocks of every command in the table, run through the dispatcher against the real
// host tables in this process, as the channel runs them.
//
// Input: one byte picks the command, one the reply size, the rest is the argument block. Path
// fields never reach the machine's files: "/name" becomes that name inside a private folder that
// holds a two-page PDF (doc.pdf) and a one-page TIFF (image.tif), fresh for every input; other
// texts stay as they are (and are refused as relative paths).
#include "commands/command_table.h"
#include "core/tables.h"
#include "lifecycle/plugin_lifecycle.h"
#include "testkit/testkit.h"

#include "platform/code_page.h"
#include "platform/runtime_dir.h"
#include "platform/string_resources.h"

#include <tiffio.h>

#include <cctype>
#include <cstdlib>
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
        return qbsupport::SetupCallback(qbapi::kHandshakeVersion, &data) != 0;
    }();
    if (!ready)
        std::abort();
    return sandbox;
}

// The block's fields with path fields mapped; an unterminated last field stays unterminated.
std::vector<char> BuildBlock(const qbsupport::CommandEntry& entry, const uint8_t* data,
                             std::size_t size, const Sandbox& sandbox) {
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
        const bool isPath = i < 32 && (entry.pathFields >> i & 1u) != 0;
        const std::string text = isPath ? sandbox.MapPath(fields[i]) : fields[i];
        block.insert(block.end(), text.begin(), text.end());
        if (i + 1 < fields.size() || terminated)
            block.push_back('\0');
    }
    return block;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const Sandbox& sandbox = Setup();
    std::size_t count = 0;
    const qbsupport::CommandEntry* table = qbsupport::CommandTable(&count);
    const qbsupport::CommandEntry& entry = table[data[0] % count];
    // The channel guarantees the cleared size; larger areas let bitmaps come back.
    constexpr std::size_t kReplySizes[] = {qbprotocol::kClearedReplySize, 1024, 65536, 1 << 20};
    const std::size_t replySize = kReplySizes[data[1] % std::size(kReplySizes)];

    sandbox.Reset();
    std::vector<char> block = BuildBlock(entry, data + 2, size - 2, sandbox);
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
