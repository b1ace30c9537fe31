/*
 * Tests three client areas: reply decoding, bitmap file writing, and call output formatting. Reply
 * blocks are built by writing little-endian integers into zeroed byte vectors. They go through
 * DecodeReply and are compared via the reply object that FormatJson prints. Bitmap tests write
 * into a per-process temporary directory, with a temporary runtime dir set once per suite. They
 * check the BMP header, PNG row and byte order, writing through a symlink, and that a write which
 * fails part-way leaves the old file, using a forked child. Output tests check the JSON and text
 * forms for each call status, and the conversion of host text to UTF-8.
 */
#include "client/bitmap_file.h"
#include "client/call_output.h"
#include "client/reply_decode.h"
#include "platform/code_page.h"
#include "platform/dib.h"
#include "test_runtime_dir.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <iterator>
#include <png.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace qbclient;

// Stores value as four little-endian bytes starting at `at`, with no bounds check, so the caller
// must keep at + 4 within the block; for example -1 sets all four bytes to 0xFF and 2 gives 02 00
// 00 00.
void PutInt32(std::vector<uint8_t>& block, std::size_t at, int32_t value) {
    for (int i = 0; i < 4; ++i)
        block[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

// The reply object of the JSON form for a block: the shortest way to compare all fields.
std::string ReplyJson(int command, const std::vector<uint8_t>& block) {
    CallReport report;
    report.command = command;
    report.outcome.status = CallOutcome::Status::Ok;
    std::string problem;
    // A decode failure is recorded as a test failure with the problem text, but formatting still
    // goes on so the comparison also fails visibly.
    EXPECT_TRUE(DecodeReply(command, block.data(), block.size(), &report.reply, &problem))
        << command << ": " << problem;
    std::string json = FormatJson(report);
    // 8 is the length of "reply": with its quotes, so start lands on the object's opening brace;
    // the end is the brace just before ,"error", which relies on error following reply in the
    // JSON.
    std::size_t start = json.find("\"reply\":") + 8;
    return json.substr(start, json.find("},\"error\"") + 1 - start);
}

TEST(ReplyTest, DecodesEachCommandsReply) {
    // Four integers are written: -1, 2, 842 << 16 (55181312) and 0; each command reads as many as
    // its reply holds and ignores the rest of the 600 bytes.
    std::vector<uint8_t> block(600, 0);
    PutInt32(block, 0, -1);
    PutInt32(block, 4, 2);
    PutInt32(block, 8, 842 << 16);
    PutInt32(block, 12, 0);
    EXPECT_EQ(ReplyJson(1003, block), "{\"pages\":-1}");
    EXPECT_EQ(ReplyJson(1004, block), "{\"permissions\":-1,\"passwordFlags\":2}");
    EXPECT_EQ(ReplyJson(1052, block), "{\"rotation\":-1}");
    EXPECT_EQ(ReplyJson(2063, block), "{\"rotation\":-1}");
    EXPECT_EQ(ReplyJson(1053, block), "{\"width\":-1,\"height\":2}");
    // 55181312 comes back whole, so the box entries are read as full 32-bit values, unlike the
    // rotation of 2063 below.
    EXPECT_EQ(ReplyJson(2064, block), "{\"box\":[-1,2,55181312,0]}");
    EXPECT_EQ(ReplyJson(2065, block), "{\"box\":[-1,2,55181312,0]}");
    // Command 1001 decodes to an object with no fields at all.
    EXPECT_EQ(ReplyJson(1001, block), "{}");

    PutInt32(block, 0, 270);
    EXPECT_EQ(ReplyJson(2063, block), "{\"rotation\":270}"); // 16 bits only
    // 0x0001005A has low half 0x5A = 90 and a 1 in the upper half; the expected 90 shows the upper
    // 16 bits are dropped.
    PutInt32(block, 0, 0x0001005A);
    EXPECT_EQ(ReplyJson(2063, block), "{\"rotation\":90}");

    std::memcpy(block.data(), "Quote \" and \\ and\ttab", 22);
    EXPECT_EQ(ReplyJson(1002, block), "{\"text\":\"Quote \\\" and \\\\ and\\u0009tab\"}");
}

TEST(ReplyTest, DocumentInformationEntriesAndPageCount) {
    // Only a six-letter Title: five empty fields, the Title, two more empty ones; the count
    // then stands at offset 22.
    std::vector<uint8_t> block(600, 0);
    std::memcpy(block.data() + 10, "Report", 6);
    PutInt32(block, 22, 12);
    // All eight entry names appear even when empty, in this fixed order, with the page count last.
    EXPECT_EQ(ReplyJson(2080, block),
              "{\"Author\":\"\",\"CreationDate\":\"\",\"ModDate\":\"\",\"Creator\":\"\","
              "\"Producer\":\"\",\"Title\":\"Report\",\"Subject\":\"\",\"Keywords\":\"\","
              "\"pages\":12}");
}

TEST(ReplyTest, RefusesRepliesThatDoNotFit) {
    // Each case pairs a command with a block that is too short or has no terminator where one is
    // needed.
    struct Case {
        int command;
        std::vector<uint8_t> block;
    } cases[] = {
        {1003, std::vector<uint8_t>(3, 0)},
        {1004, std::vector<uint8_t>(7, 0)},
        {2064, std::vector<uint8_t>(15, 0)},
        {1002, std::vector<uint8_t>(600, 'x')},           // no terminator within 513 bytes
        {2080, std::vector<uint8_t>(17, 0)},              // count cut off
        {2080, std::vector<uint8_t>(1000, 'x')},          // value without end
        {1051, std::vector<uint8_t>(39, 0)},              // no room for a header
        {2201, std::vector<uint8_t>(40 + 12 * 3 - 1, 0)}, // pixels cut off (set below)
    };
    // 2201's header claims 4 x 3 pixels at 24 bits: 12 bytes a row, 36 bytes of pixels.
    qb::BITMAPINFOHEADER header{40, 4, 3, 1, 24, 0, 0, 0, 0, 0, 0};
    // The header gives the last case a valid 40-byte start, leaving 35 pixel bytes where the
    // header asks for 36.
    std::memcpy(cases[7].block.data(), &header, sizeof header);
    for (const Case& c : cases) {
        DecodedReply reply;
        std::string problem;
        // Every case must be refused and must also leave a non-empty problem text.
        EXPECT_FALSE(DecodeReply(c.command, c.block.data(), c.block.size(), &reply, &problem))
            << c.command << " size " << c.block.size();
        EXPECT_FALSE(problem.empty());
    }
    // Without any NUL in 600 bytes the error text is expected to stop at 512 characters.
    EXPECT_EQ(ReplyErrorText(std::vector<uint8_t>(600, 'e').data(), 600).size(), 512u);
    // The literal holds an embedded NUL, and sizeof counts both parts, so the text must end at the
    // first NUL.
    const uint8_t text[] = "Bad file\0rest";
    EXPECT_EQ(ReplyErrorText(text, sizeof text), "Bad file");
}

TEST(ReplyTest, HostileBlocksNeverReadPastTheArea) {
    // Blocks of every small size with mostly-zero random bytes: each decode either fails or
    // stays inside the block (the sanitizers see any read beyond it).
    std::srand(1234);
    for (int command : {1002, 1003, 1004, 1051, 1052, 1053, 2063, 2064, 2065, 2080, 2201}) {
        for (int round = 0; round < 400; ++round) {
            std::size_t size = static_cast<std::size_t>(std::rand() % 200);
            std::vector<uint8_t> block(size);
            for (uint8_t& byte : block)
                byte = std::rand() % 3 ? 0 : static_cast<uint8_t>(std::rand());
            if (size >= 40 && round % 2) { // a plausible bitmap header
                // Width ranges over -1..6 and height over -3..4, so zero and negative sizes are
                // tried; the colours-used field ranges over 0..299.
                qb::BITMAPINFOHEADER header{40,
                                            std::rand() % 8 - 1,
                                            std::rand() % 8 - 3,
                                            1,
                                            static_cast<uint16_t>(round % 4 ? 24 : 8),
                                            0,
                                            0,
                                            0,
                                            0,
                                            static_cast<uint32_t>(std::rand() % 300),
                                            0};
                std::memcpy(block.data(), &header, sizeof header);
            }
            std::vector<uint8_t> exact(block); // heap block of exactly `size` bytes
            DecodedReply reply;
            std::string problem;
            if (DecodeReply(command, exact.data(), exact.size(), &reply, &problem) && reply.dib) {
                // When a bitmap is returned, its reported size must lie within the block.
                EXPECT_LE(reply.dibSize, exact.size());
            }
            // The result is dropped; the call is made only so the sanitizers can check its reads
            // on the same block.
            ReplyErrorText(exact.data(), exact.size());
        }
    }
}

// A 3 x 2 bitmap with distinct pixels, bottom row first, rows padded to 12 bytes.
std::vector<uint8_t> SampleDib() {
    // 3 x 2 pixels at 24 bits: each row takes 9 bytes, padded to 12, so the image size is 24
    // bytes.
    qb::BITMAPINFOHEADER header{40, 3, 2, 1, 24, 0, 24, 2835, 2835, 0, 0};
    std::vector<uint8_t> dib(40 + 24, 0);
    std::memcpy(dib.data(), &header, sizeof header);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Pixel (x, y) lies at 40 + 12y + 3x, with y = 0 the bottom row; for x = 2, y = 1 that
            // is byte 58, holding 21, 121 and 221.
            uint8_t* p = dib.data() + 40 + 12 * y + 3 * x;
            p[0] = static_cast<uint8_t>(10 * x + y);       // blue
            p[1] = static_cast<uint8_t>(100 + 10 * x + y); // green
            p[2] = static_cast<uint8_t>(200 + 10 * x + y); // red
        }
    return dib;
}

class BitmapFileTest : public ::testing::Test {
protected:
    // Replacements keep a journal of their temporaries in the runtime dir.
    static void SetUpTestSuite() { qbtest::UseTemporaryRuntimeDir(); }
    void SetUp() override {
        // The process id in the name keeps separate test processes from sharing one directory.
        dir_ = std::filesystem::temp_directory_path() / ("qb-bitmap-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(BitmapFileTest, BitmapReplyDecodesAndWritesBmp) {
    std::vector<uint8_t> block = SampleDib();
    // The trailing 0xEE bytes make the area longer than the bitmap, so the decoder must size it
    // from the header: 40 + 24 = 64.
    block.resize(200, 0xEE); // the area goes on after the bitmap
    DecodedReply reply;
    std::string problem;
    ASSERT_TRUE(DecodeReply(2201, block.data(), block.size(), &reply, &problem)) << problem;
    EXPECT_EQ(ReplyJson(1051, block), "{\"width\":3,\"height\":2,\"bitCount\":24}");
    ASSERT_EQ(reply.dibSize, 64u);

    std::string path = (dir_ / "page.bmp").string();
    // A .bmp path produces a BMP file: a 14-byte file header followed by the DIB unchanged.
    ASSERT_TRUE(WriteBitmapFile(path, reply.dib, reply.dibSize, &problem)) << problem;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(file.size(), 14u + 64u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    // 78 = 14-byte file header + 64-byte DIB.
    EXPECT_EQ(file[2], 78);  // file size
    // 54 = 14 + 40: a 24-bit bitmap has no colour table between the header and the pixels.
    EXPECT_EQ(file[10], 54); // pixel offset
    EXPECT_TRUE(std::equal(file.begin() + 14, file.end(), block.begin()));
}

TEST_F(BitmapFileTest, PngHasTopRowFirstInRgbOrder) {
    std::vector<uint8_t> dib = SampleDib();
    // The upper-case extension still yields a PNG, as the libpng read below requires.
    std::string path = (dir_ / "page.PNG").string();
    std::string problem;
    ASSERT_TRUE(WriteBitmapFile(path, dib.data(), dib.size(), &problem)) << problem;

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 2u);
    // libpng is asked for 8-bit RGB; with row stride 0 the rows are packed, 9 bytes each for 3
    // pixels.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 3; ++x) {
            // PNG row 0 is the top row, which the DIB stores last, so it holds y = 1.
            int y = 1 - row; // the DIB's bottom row is the PNG's last
            const uint8_t* p = pixels.data() + 9 * row + 3 * x;
            // PNG gives red, green, blue, the reverse of the DIB's blue, green, red order.
            EXPECT_EQ(p[0], 200 + 10 * x + y);
            EXPECT_EQ(p[1], 100 + 10 * x + y);
            EXPECT_EQ(p[2], 10 * x + y);
        }

    // 8 bits with 2 colours used: a 40-byte header, 8 bytes of palette (two 4-byte entries), then
    // two rows of 3 bytes padded to 4.
    qb::BITMAPINFOHEADER eightBit{40, 3, 2, 1, 8, 0, 0, 0, 0, 2, 0};
    std::vector<uint8_t> grey(40 + 8 + 8, 0);
    std::memcpy(grey.data(), &eightBit, sizeof eightBit);
    // The PNG writer is expected to refuse this 8-bit bitmap, while the BMP writer below accepts
    // it.
    EXPECT_FALSE(WritePngFile((dir_ / "grey.png").string(), grey.data(), grey.size(), &problem));
    EXPECT_TRUE(WriteBmpFile((dir_ / "grey.bmp").string(), grey.data(), grey.size(), &problem));
    EXPECT_FALSE(
        WriteBmpFile((dir_ / "no/such/dir.bmp").string(), dib.data(), dib.size(), &problem));
}

// A 24-bit bitmap of `side` x `side` pixels that does not compress.
std::vector<uint8_t> NoiseDib(int side) {
    // Rounds 3 * side up to a multiple of 4: side 3 gives 9, rounded to 12; side 200 gives 600,
    // already aligned.
    uint32_t stride = (3 * side + 3) & ~3u;
    qb::BITMAPINFOHEADER header{40, side, side, 1, 24, 0, stride * side, 0, 0, 0, 0};
    std::vector<uint8_t> dib(40 + stride * side);
    std::memcpy(dib.data(), &header, sizeof header);
    uint32_t state = 12345;
    for (std::size_t i = 40; i < dib.size(); ++i)
        dib[i] = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
    return dib;
}

std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::vector<std::string> Names(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // Sorting makes the comparison independent of the order the directory yields its entries.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(BitmapFileTest, ReplacesTheTargetOfALinkAndKeepsItsMode) {
    std::filesystem::create_directories(dir_ / "real");
    std::ofstream(dir_ / "real" / "page.bmp") << "old picture";
    // A non-default mode 0640 lets the test see whether the rewritten target keeps its mode.
    std::filesystem::permissions(dir_ / "real" / "page.bmp", std::filesystem::perms(0640));
    std::filesystem::create_symlink("real/page.bmp", dir_ / "link.bmp");
    std::vector<uint8_t> dib = SampleDib();
    std::string problem;
    ASSERT_TRUE(WriteBitmapFile((dir_ / "link.bmp").string(), dib.data(), dib.size(), &problem))
        << problem;
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link.bmp"));
    EXPECT_EQ(ReadWhole(dir_ / "real" / "page.bmp").size(), 14u + dib.size());
    EXPECT_EQ(std::filesystem::status(dir_ / "real" / "page.bmp").permissions(),
              std::filesystem::perms(0640));
    // Only the target remains beside itself: no temporary file is left in its directory.
    EXPECT_EQ(Names(dir_ / "real"), std::vector<std::string>{"page.bmp"});
}

// A write that fails half-way (the disk fills up) leaves the old file as it was and no
// temporary beside it. The write runs in a child process, which sets up the failure.
TEST_F(BitmapFileTest, FailedWriteLeavesTheOldFile) {
    enum class Fault { FileSizeLimit, FullFileSystem };
    // Child exit codes, read back by the parent; 77 marks a case that cannot be set up here.
    enum Outcome {
        kKept = 0,
        kWritten = 1,
        kOldChanged = 2,
        kLeftovers = 3,
        kNoSetup = 4,
        kSkip = 77
    };
    struct {
        Fault fault;
        const char* name;
    } cases[] = {{Fault::FileSizeLimit, "old.bmp"},
                 {Fault::FileSizeLimit, "old.png"},
                 {Fault::FullFileSystem, "old.bmp"},
                 {Fault::FullFileSystem, "old.png"}};
    // 200 x 200 at stride 600 is 120,000 pixel bytes, well above the 32 KB size limit and the 64k
    // tmpfs.
    const std::vector<uint8_t> dib = NoiseDib(200); // 120 KB
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::path dir = dir_ / "fault";
        std::filesystem::create_directories(dir);
        // Forking confines the size limit and the mount namespace to the child, so the test
        // process is unaffected.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (c.fault == Fault::FileSizeLimit) {
                // 32 KB lets the short old file be written but not the new picture.
                rlimit limit{32 * 1024, 32 * 1024};
                // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of
                // killing the child.
                std::signal(SIGXFSZ, SIG_IGN);
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                    _exit(kNoSetup);
            } else if (unshare(CLONE_NEWNS) != 0 ||
                       mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                       mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) {
                _exit(kSkip); // mounting is not permitted here
            }
            // The old file is created after the fault is set up, so in the tmpfs case it lives on
            // the small file system.
            std::ofstream(dir / c.name) << "old picture";
            std::string problem;
            if (WriteBitmapFile((dir / c.name).string(), dib.data(), dib.size(), &problem))
                _exit(kWritten);
            if (ReadWhole(dir / c.name) != "old picture")
                _exit(kOldChanged);
            // _exit skips the test framework's exit handlers in the child; kKept needs exactly the
            // original name left.
            _exit(Names(dir) == std::vector<std::string>{c.name} ? kKept : kLeftovers);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // The directory is removed in the parent after each case, so every case starts from an
        // empty one.
        std::filesystem::remove_all(dir);
        if (WEXITSTATUS(status) == kSkip) {
            std::cout << "no tmpfs mount permitted: the full file system case is skipped\n";
            continue;
        }
        // Any exit code other than kKept reports which of the checks in the child failed.
        EXPECT_EQ(WEXITSTATUS(status), kKept) << "1: the write succeeded, 2: the old file changed, "
                                                 "3: files left behind, 4: no set-up";
    }
}

TEST(CallOutputTest, JsonObjectForEachOutcome) {
    CallReport report;
    report.command = 1003;
    report.outcome.status = CallOutcome::Status::Ok;
    report.outcome.length = 12;
    // A single integer field named pages, with value 3.
    report.reply.fields.push_back({"pages", ReplyField::Kind::Integer, 3, "", {}});
    report.lastError = 0;
    EXPECT_EQ(FormatJson(report), "{\"command\":1003,\"result\":\"RET_OK\",\"length\":12,"
                                  "\"reply\":{\"pages\":3},\"error\":null,\"lastError\":0}\n");
    // The text form gives the status word, then one "name: value" line per reply field.
    EXPECT_EQ(FormatText(report), "RET_OK\npages: 3\n");

    report.outcome.status = CallOutcome::Status::Ng;
    // Resetting the reply leaves an empty object in the output.
    report.reply = DecodedReply();
    report.errorText = "File not found";
    report.lastError = 2211;
    EXPECT_EQ(FormatJson(report),
              "{\"command\":1003,\"result\":\"RET_NG\",\"length\":12,\"reply\":{},"
              "\"error\":\"File not found\",\"lastError\":2211}\n");

    report.outcome.status = CallOutcome::Status::Refused;
    report.outcome.length = 0;
    // Unset optional values print as null in the JSON.
    report.errorText.reset();
    report.lastError.reset();
    EXPECT_EQ(FormatJson(report), "{\"command\":1003,\"result\":\"refused\",\"length\":0,"
                                  "\"reply\":{},\"error\":null,\"lastError\":null}\n");

    // Nothing answered, or the host ended mid-call: never called a refusal.
    const std::pair<CallOutcome::Status, const char*> words[] = {
        {CallOutcome::Status::NoWindow, "no answer"},
        {CallOutcome::Status::NoAnswer, "no answer"},
        {CallOutcome::Status::Failed, "failed"},
    };
    // The error text is reused for each status to check the word printed for it in both forms.
    for (const auto& [status, word] : words) {
        report.outcome.status = status;
        report.errorText = "the host ended";
        EXPECT_EQ(FormatJson(report), std::string("{\"command\":1003,\"result\":\"") + word +
                                          "\",\"length\":0,\"reply\":{},\"error\":\"the host "
                                          "ended\",\"lastError\":null}\n");
        EXPECT_EQ(FormatText(report), std::string(word) + "\nerror: the host ended\n");
    }
}

TEST(CallOutputTest, HostTextBecomesUtf8) {
    // The chosen code page sets how HostTextToUtf8 reads its input bytes.
    ASSERT_TRUE(qb::SetHostCodePage("CP932"));
    EXPECT_EQ(HostTextToUtf8("\x93\xfa\x96\x7b abc"), "\xE6\x97\xA5\xE6\x9C\xAC abc");
    ASSERT_TRUE(qb::SetHostCodePage("UTF-8"));
    EXPECT_EQ(HostTextToUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
    // A byte that is not valid in the code page becomes U+FFFD (EF BF BD), so the output stays
    // valid UTF-8.
    EXPECT_EQ(HostTextToUtf8("bad \xFF byte"), "bad \xEF\xBF\xBD byte"); // never invalid JSON
    qb::SetHostCodePage("");
}

} // namespace
