// The qbcall program against a fake plug-in window that lives in this test process.
#include "client/call_lock.h"
#include "client/call_request.h"
#include "fake_plugin.h"
#include "platform/dib.h"
#include "test_runtime_dir.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn, so each qbcall child inherits this process's environment.
extern char** environ;

namespace {

using namespace qbclient;
using namespace qbprotocol;
using qbtest::FakePlugin;
using qbtest::FakeRequest;

// Where a qbcall process runs: its working folder, and a file for its standard error.
struct Place {
    std::string folder; // empty: this process's
    std::string errors; // empty: this process's standard error
};

// One qbcall process with its standard output on a pipe.
class QbcallProcess {
public:
    // The runtime-dir option is put ahead of the caller's arguments, and the program path becomes
    // argv[0]. If pipe fails, both pid_ and out_ stay -1.
    explicit QbcallProcess(std::vector<std::string> args, const Place& place = {}) {
        int out[2];
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child writes standard output into the pipe and closes the read end. The parent
        // closes its write end after the spawn, so reads here reach end-of-file once the child's
        // copies close.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (!place.errors.empty())
            posix_spawn_file_actions_addopen(&actions, 2, place.errors.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (!place.folder.empty())
            posix_spawn_file_actions_addchdir_np(&actions, place.folder.c_str());
        args.insert(args.begin(), {QB_QBCALL, "--runtime-dir", qbtest::UseTemporaryRuntimeDir()});
        std::vector<char*> argv;
        // argv points into the strings in args, so args must stay alive until posix_spawn returns.
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        // A failed spawn leaves pid_ at -1, so the destructor sends no kill.
        if (posix_spawn(&pid_, QB_QBCALL, &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        out_ = out[0];
    }
    // Any child that has not been reaped is killed and reaped, so a failed test leaves no process
    // behind. Wait resets pid_, so a child already waited for is not killed again.
    ~QbcallProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
        if (out_ >= 0)
            close(out_);
    }
    // The next line of output, without its line feed; empty at the end.
    std::string ReadLine() {
        std::string line;
        char c;
        // Reads one byte at a time so nothing past the line feed is consumed and the next call
        // starts there. It blocks until a line feed or end of output arrives.
        while (read(out_, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    std::string ReadAll() {
        std::string text;
        char buffer[4096];
        ssize_t got;
        // Reads until end-of-file, which comes only after every copy of the child's standard
        // output is closed.
        while ((got = read(out_, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(got));
        return text;
    }
    // The exit code (128 + signal when killed).
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        // Follows the shell convention, so a child ended by SIGINT reports 128 + 2 = 130.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void Signal(int signal) { kill(pid_, signal); }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

struct Result {
    int exitCode;
    std::string out;
};

// Output is read to the end before waiting. A child that fills the pipe would otherwise block on
// it while this process blocks in waitpid.
Result RunQbcall(std::vector<std::string> args, const Place& place = {}) {
    QbcallProcess process(std::move(args), place);
    std::string out = process.ReadAll();
    return {process.Wait(), out};
}

// Returns empty text when the file cannot be opened, which makes the find checks fail visibly.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Copies the value in this machine's byte order, the same way the reply blocks are read back in
// memory.
void PutInt32(uint8_t* at, int32_t value) {
    std::memcpy(at, &value, 4);
}

class QbcallTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test, so the runtime dir exists before any fixture
    // creates its plug-in window.
    static void SetUpTestSuite() { qbtest::UseTemporaryRuntimeDir(); }
    // Replies with `block` (copied into the reply block) and `result`.
    void Reply(std::vector<uint8_t> block, int result = 1) {
        // block and result are captured by value, so the handler stays valid after Reply returns.
        // An empty block leaves whatever the request put at the reply offset.
        plugin_.SetHandler([block, result](const FakeRequest&, uint8_t* area, std::size_t) {
            if (!block.empty())
                std::memcpy(area + kReplyBlockOffset, block.data(), block.size());
            return result;
        });
    }
    // Each test gets a fresh plug-in window, which the fixture's destructor stops.
    FakePlugin plugin_;
};

TEST_F(QbcallTest, PageCountAsJson) {
    std::vector<uint8_t> block(4);
    PutInt32(block.data(), 7);
    Reply(block);
    // The reply's "length" of 12 is the argument part of the 40-byte request minus the 28-byte
    // header and its NUL, as CarryOut computes it.
    Result result = RunQbcall({"--json", "1003", "/data/x.pdf"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "{\"command\":1003,\"result\":\"RET_OK\",\"length\":12,"
                          "\"reply\":{\"pages\":7},\"error\":null,\"lastError\":0}\n");
    std::vector<FakeRequest> requests = plugin_.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The literal keeps an implicit final NUL, so sizeof gives 40, the total named in its header.
    const char expected[] = "ACROBAT-PLUGIN-CALL:40:1003\0/data/x.pdf";
    EXPECT_EQ(requests[0].bytes, std::vector<uint8_t>(expected, expected + sizeof expected));
}

TEST_F(QbcallTest, DecodesTheReplyOfEachCommand) {
    std::vector<uint8_t> numbers(16);
    PutInt32(numbers.data(), 90);
    PutInt32(numbers.data() + 4, 595);
    // 842 << 16 is 55181312, and the box commands are expected to print that raw integer.
    PutInt32(numbers.data() + 8, 842 << 16);
    PutInt32(numbers.data() + 12, -1);
    std::vector<uint8_t> info(64, 0);
    std::memcpy(info.data(), "Ann", 3);                          // Author
    std::memcpy(info.data() + 5, "D:20240101120000+09'00'", 23); // CreationDate
    // In this block each text field takes its length plus two zero bytes. "Ann" ends at 5, and the
    // 23-character date ends at 30. Six empty fields of 2 bytes each reach 42, where the page
    // count goes.
    PutInt32(info.data() + 5 + 25 + 12, 3);                      // six empty fields, then pages
    // sizeof includes the NUL, so the copied reply text ends with one.
    const char text[] = "Quarterly \"numbers\"";
    struct Case {
        std::vector<std::string> args;
        std::vector<uint8_t> block;
        std::string reply;
    } cases[] = {
        {{"1002", "/x.pdf", "Title"},
         {text, text + sizeof text},
         "{\"text\":\"Quarterly \\\"numbers\\\"\"}"},
        {{"1004", "/x.pdf"}, numbers, "{\"permissions\":90,\"passwordFlags\":595}"},
        {{"1052", "/x.pdf", "0"}, numbers, "{\"rotation\":90}"},
        {{"2063", "/x.pdf", "0"}, numbers, "{\"rotation\":90}"},
        {{"1053", "/x.pdf", "0"}, numbers, "{\"width\":90,\"height\":595}"},
        {{"2064", "/x.pdf", "0"}, numbers, "{\"box\":[90,595,55181312,-1]}"},
        {{"2065", "/x.pdf", "0"}, numbers, "{\"box\":[90,595,55181312,-1]}"},
        {{"2080", "/x.pdf"},
         info,
         "{\"Author\":\"Ann\",\"CreationDate\":\"D:20240101120000+09'00'\",\"ModDate\":\"\","
         "\"Creator\":\"\",\"Producer\":\"\",\"Title\":\"\",\"Subject\":\"\",\"Keywords\":\"\","
         "\"pages\":3}"},
        {{"2066", "/x.pdf", "0", "90"}, {}, "{}"},
    };
    // Reply is reset before each run. The JSON is cut between the 8 characters of "reply": and
    // ,"error", so only the decoded reply is compared.
    for (const Case& c : cases) {
        Reply(c.block);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "--json");
        Result result = RunQbcall(args);
        EXPECT_EQ(result.exitCode, 0) << c.args[0];
        std::size_t start = result.out.find("\"reply\":");
        std::size_t end = result.out.find(",\"error\"");
        ASSERT_NE(start, std::string::npos) << result.out;
        EXPECT_EQ(result.out.substr(start + 8, end - start - 8), c.reply) << c.args[0];
    }
}

TEST_F(QbcallTest, FailureRefusalAndUsageExitCodes) {
    const char message[] = "The file is damaged";
    Reply({message, message + sizeof message}, 0);
    plugin_.lastError = 2211;
    // length 13 is "/x.pdf" and "Title" with their NULs, 7 + 6.
    Result failed = RunQbcall({"--json", "1002", "/x.pdf", "Title"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.out, "{\"command\":1002,\"result\":\"RET_NG\",\"length\":13,\"reply\":{},"
                          "\"error\":\"The file is damaged\",\"lastError\":2211}\n");
    // The plug-in resets its call error at every dispatch; the fake keeps what it is given.
    plugin_.lastError = 0;
    // A single zero byte makes the reply text empty, so the failed call reports a null error.
    Reply({0}, 0);
    EXPECT_NE(RunQbcall({"--json", "1005"}).out.find("\"error\":null"), std::string::npos);

    // A viewer showing a dialog gets no request: qbcall asks first, as the application does.
    plugin_.busy = true;
    Result busy = RunQbcall({"--json", "1003", "/x.pdf"});
    EXPECT_EQ(busy.exitCode, 2);
    EXPECT_NE(busy.out.find("\"result\":\"refused\""), std::string::npos) << busy.out;
    EXPECT_NE(busy.out.find("viewer is busy (call error 2211)"), std::string::npos) << busy.out;
    plugin_.busy = false;

    // CarryOut returns 0 before it records anything, so this refusal adds no request.
    plugin_.refuse = true;
    Result refused = RunQbcall({"--json", "1003", "/x.pdf"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.out.find("\"result\":\"refused\""), std::string::npos);
    plugin_.refuse = false;

    // Each of these malformed command lines must end with exit code 3 before any message reaches
    // the window.
    for (std::vector<std::string> usage :
         std::vector<std::vector<std::string>>{{},
                                               {"--bogus", "1003"},
                                               {"abc"},
                                               {"0"},
                                               {"-5"},
                                               {"--area-size", "x", "1003"},
                                               {"--out", "a.bmp", "1003", "/x.pdf"},
                                               {"busy", "extra"},
                                               {"--json"}}) {
        EXPECT_EQ(RunQbcall(usage).exitCode, 3) << (usage.empty() ? "" : usage[0]);
    }
    EXPECT_EQ(plugin_.requests().size(), 2u); // the refused one and usage errors are not recorded

    // With the window gone, both a numbered command and the busy query exit 2.
    plugin_.Stop();
    Result missing = RunQbcall({"1003", "/x.pdf"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(RunQbcall({"busy"}).exitCode, 2);
}

// Help exits 0 with an example; a subcommand missing its arguments says what it takes.
TEST_F(QbcallTest, HelpForEverySubcommandAndUsageThatNamesWhatIsMissing) {
    // Each run's standard error goes to this file. The spawn truncates it, so it holds only the
    // latest run's text.
    const std::string errors = qbtest::UseTemporaryRuntimeDir() + "/help.err";
    for (std::vector<std::string> args :
         std::vector<std::vector<std::string>>{{"-h"},
                                               {"--help"},
                                               {"--json", "-h"},
                                               {"import", "--help"},
                                               {"thumbnail", "-h"},
                                               {"view", "--help"},
                                               {"draw", "--help"},
                                               {"mask", "--help"},
                                               {"remove-stamps", "--help"},
                                               {"stamp-text", "--help"},
                                               {"number-pages", "-h"},
                                               {"header-footer", "--help"},
                                               {"remove-header-footer", "--help"},
                                               {"fonts", "--help"},
                                               {"compose", "--help"},
                                               {"busy", "--help"},
                                               {"last-error", "-h"},
                                               {"main-window", "-h"},
                                               {"refresh-toolbar", "-h"}}) {
        Result help = RunQbcall(args);
        EXPECT_EQ(help.exitCode, 0) << args[0];
        EXPECT_NE(help.out.find("usage: qbcall"), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("example"), std::string::npos) << help.out;
    }
    // The help for a subcommand is expected to name that subcommand.
    EXPECT_NE(RunQbcall({"thumbnail", "-h"}).out.find("qbcall thumbnail"), std::string::npos);
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"fonts"}, "fonts needs OUT.txt"},
        {{"busy", "now"}, "busy takes no arguments"},
        {{"thumbnail", "a.pdf"}, "thumbnail takes PDF PAGE WIDTH HEIGHT OUT"},
        {{"frobnicate"}, "unknown command \"frobnicate\""},
    };
    for (const Case& c : cases) {
        // An empty folder keeps this process's working folder; only standard error is redirected.
        EXPECT_EQ(RunQbcall(c.args, {"", errors}).exitCode, 3) << c.args[0];
        EXPECT_NE(FileText(errors).find(c.says), std::string::npos) << FileText(errors);
    }
    EXPECT_TRUE(plugin_.requests().empty());
}

// A call that fails says why, naming the file: the plug-in's text in words a person can act
// on, else what qbcall finds itself; the plain lines show no lengths.
TEST_F(QbcallTest, FailuresSayWhyAndNameTheFile) {
    const std::string work = qbtest::UseTemporaryRuntimeDir() + "/why";
    const std::string errors = work + ".err";
    // A folder named like a PDF exercises the folder check.
    std::filesystem::create_directories(work + "/folder.pdf");
    // Only doc.pdf starts with a PDF header. text.pdf fails the PDF check, empty.tif the empty
    // check and notes.tif the image check.
    std::ofstream(work + "/doc.pdf") << "%PDF-1.4\n";
    std::ofstream(work + "/text.pdf") << "hello";
    std::ofstream(work + "/empty.tif");
    std::ofstream(work + "/notes.tif") << "not an image";
    // 1003 answers one page; everything else fails without a text.
    plugin_.SetHandler([](const FakeRequest& request, uint8_t* area, std::size_t) {
        if (request.command != 1003)
            return 0;
        PutInt32(area + kReplyBlockOffset, 1);
        return 1;
    });
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"2080", "missing.pdf"}, work + "/missing.pdf: no such file"},
        {{"2080", "folder.pdf"}, work + "/folder.pdf is a folder"},
        {{"2080", "text.pdf"}, work + "/text.pdf is not a PDF"},
        {{"import", "empty.tif", "out.pdf"}, work + "/empty.tif is empty"},
        {{"import", "notes.tif", "out.pdf"}, work + "/notes.tif is not a TIFF or JPEG"},
        {{"thumbnail", "doc.pdf", "3", "8", "8", "t.bmp"},
         "page 3 is out of range: " + work + "/doc.pdf has 1 page"},
        {{"view", "doc.pdf", "2", "8", "8", "1", "0", "0", "v.bmp"}, "page 2 is out of range"},
        {{"mask", "doc.pdf", "1", "4", "5:0,0,1,1"}, "page 4 is out of range"},
        {{"1002", "doc.pdf", "Title"}, work + "/doc.pdf: the command failed and the plug-in"},
    };
    for (const Case& c : cases) {
        Result result = RunQbcall(c.args, {work, errors});
        EXPECT_EQ(result.exitCode, 1) << c.args[0];
        EXPECT_NE(FileText(errors).find(c.says), std::string::npos) << FileText(errors);
        // The plain form shows no length field, whatever the failure.
        EXPECT_EQ(result.out.find("length"), std::string::npos) << result.out;
    }
    // A failure found before anything is sent still reports RET_NG in JSON and carries the file
    // message as the error.
    Result json = RunQbcall({"--json", "2080", "missing.pdf"}, {work, errors});
    EXPECT_NE(json.out.find("\"result\":\"RET_NG\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"error\":\"" + work + "/missing.pdf: no such file\""),
              std::string::npos)
        << json.out;

    // The plug-in's own text names the needed size. The suggestion checked below, 1458176, is 356
    // × 4096, above the 1454152 bytes named here.
    const char tooLarge[] = "The reply needs 1454152 bytes but the call area leaves room for 513.";
    Reply({tooLarge, tooLarge + sizeof tooLarge}, 0);
    Result large = RunQbcall({"thumbnail", "doc.pdf", "1", "0", "0", "t.bmp"}, {work, errors});
    EXPECT_EQ(large.exitCode, 1);
    EXPECT_NE(large.out.find("larger than the call area"), std::string::npos) << large.out;
    EXPECT_NE(large.out.find("--area-size 1458176"), std::string::npos) << large.out;

    // Once the window is stopped, both a numbered command and a friendly form must report that no
    // host is running.
    plugin_.Stop();
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"1003", "doc.pdf"}, {"import", "empty.tif", "out.pdf"}}) {
        EXPECT_EQ(RunQbcall(args, {work, errors}).exitCode, 2);
        EXPECT_NE(FileText(errors).find("no host is running in the runtime dir " +
                                        qbtest::UseTemporaryRuntimeDir()),
                  std::string::npos)
            << FileText(errors);
    }
}

// People count pages from 1; each command gets its own numbering (1051 from 1, the others
// from 0), and -1 stays "the last page" for mask.
TEST_F(QbcallTest, FriendlyFormsCountPagesFromOne) {
    // The page fields are compared as sent: thumbnail sends page 1 as 1, while view, draw and mask
    // send one less; the mask end page -1 stays -1.
    Reply({});
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> sent; // fields 1 and on, as far as given
    } cases[] = {
        {{"thumbnail", "a.pdf", "1", "8", "8", "t.bmp"}, {"1"}},
        {{"view", "a.pdf", "1", "8", "8", "1", "0", "0", "v.bmp"}, {"0"}},
        {{"draw", "a.pdf", "3", "--size", "4x4", "--out", "d.bmp"}, {"2"}},
        {{"mask", "a.pdf", "1", "2", "3:1,2,3,4"}, {"0", "1"}},
        {{"mask", "a.pdf", "2", "-1", "3:1,2,3,4"}, {"1", "-1"}},
    };
    for (const Case& c : cases) {
        RunQbcall(c.args);
        std::vector<FakeRequest> requests = plugin_.requests();
        ASSERT_FALSE(requests.empty()) << c.args[0];
        // Argument 0 is the PDF path, so there must be more arguments than the compared fields
        // starting at index 1.
        ASSERT_GT(requests.back().args.size(), c.sent.size()) << c.args[0];
        for (std::size_t i = 0; i < c.sent.size(); ++i)
            EXPECT_EQ(requests.back().args[i + 1], c.sent[i]) << c.args[0] << " field " << i + 1;
    }
    // Page 0 is a usage error in every friendly form, so the request count must not grow.
    std::size_t sent = plugin_.requests().size();
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"thumbnail", "a.pdf", "0", "8", "8", "t.bmp"},
             {"view", "a.pdf", "0", "8", "8", "1", "0", "0", "v.bmp"},
             {"draw", "a.pdf", "0", "--size", "4x4", "--out", "d.bmp"},
             {"mask", "a.pdf", "0", "1", "3:1,2,3,4"}}) {
        EXPECT_EQ(RunQbcall(args).exitCode, 3) << args[0];
    }
    EXPECT_EQ(plugin_.requests().size(), sent);
}

// last-error and busy print what the fake returns from its atomics, and main-window prints the
// value for wParam 1.
TEST_F(QbcallTest, MessageSubcommands) {
    plugin_.lastError = 2211;
    plugin_.busy = true;
    EXPECT_EQ(RunQbcall({"last-error"}).out, "2211\n");
    EXPECT_EQ(RunQbcall({"--json", "busy"}).out, "{\"busy\":true}\n");
    EXPECT_EQ(RunQbcall({"main-window"}).out, std::to_string(FakePlugin::kMainWindow) + "\n");
    Result refreshed = RunQbcall({"refresh-toolbar"});
    EXPECT_EQ(refreshed.exitCode, 0);
    // The refresh message reaches the window once and is counted in toolbarRefreshes.
    EXPECT_EQ(plugin_.toolbarRefreshes.load(), 1);
}

TEST_F(QbcallTest, RelativePathsReachThePluginWhole) {
    Reply({});
    // Normalised, so the expected prefix matches the form qbcall sends, with no "." or ".." parts.
    std::string here = std::filesystem::current_path().lexically_normal().string();
    struct Case {
        std::vector<std::string> args;
        int command;
    } cases[] = {
        {{"fonts", "sub/../fonts.txt"}, 2056},
        {{"remove-stamps", "./a.pdf"}, 2069},
        {{"mask", "a.pdf", "1", "2", "3:1,2,3,4"}, 2102},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunQbcall(c.args).exitCode, 0) << c.args[0];
        std::vector<FakeRequest> requests = plugin_.requests();
        ASSERT_FALSE(requests.empty()) << c.args[0];
        ASSERT_FALSE(requests.back().args.empty()) << c.args[0];
        EXPECT_EQ(requests.back().command, c.command);
        // "sub/../fonts.txt" and "./a.pdf" both have to arrive without their relative parts.
        std::string expected = here + (c.args[0] == "fonts" ? "/fonts.txt" : "/a.pdf");
        EXPECT_EQ(requests.back().args[0], expected) << c.args[0];
    }
}

// The host resolves paths in a folder of its own: every path field goes out whole, made against
// the caller's folder, in the numbered forms as in the friendly ones; other fields stay as given.
TEST_F(QbcallTest, PathFieldsAreMadeWholeInTheCallersFolder) {
    Reply({});
    const std::string top = qbtest::UseTemporaryRuntimeDir() + "/paths";
    const std::string work = top + "/work";
    std::filesystem::create_directories(work);
    // composite[0] is the command, so each later entry lands one index lower among the request
    // arguments. composite[67] becomes argument 66, and argument 65 stays "0" to show that
    // non-path fields are left alone.
    std::vector<std::string> composite(91, "0");
    composite[0] = "3000";
    composite[1] = "doc.pdf";
    composite[67] = "art/logo.bmp";
    using Expected = std::vector<std::pair<std::size_t, std::string>>; // argument index, value
    struct Case {
        std::vector<std::string> args;
        int command;
        Expected expected;
    } cases[] = {
        {{"2067", "victim.pdf", "0"}, 2067, {{0, work + "/victim.pdf"}, {1, "0"}}},
        {{"1001", "doc.pdf", "Title", "a/b"}, 1001, {{0, work + "/doc.pdf"}, {2, "a/b"}}},
        {{"2051", "doc.pdf", "0", "1", "100", "../prev.bmp", "80"},
         2051,
         {{0, work + "/doc.pdf"}, {4, top + "/prev.bmp"}}},
        {{"2062", "dest.pdf", "2", "1", "*  595", "src.pdf", "0", "0", "0", "0"},
         2062,
         {{0, work + "/dest.pdf"}, {3, "*  595"}, {4, work + "/src.pdf"}}},
        {{"2101", "new.pdf", "1", "2", "0", "src.pdf", "E"},
         2101,
         {{0, work + "/new.pdf"}, {4, work + "/src.pdf"}, {5, "E"}}},
        {composite, 3000, {{0, work + "/doc.pdf"}, {66, work + "/art/logo.bmp"}, {65, "0"}}},
        {{"import", "scan.tif", "out/scan.pdf"},
         2055,
         {{0, work + "/scan.tif"}, {1, work + "/out/scan.pdf"}}},
        {{"thumbnail", "doc.pdf", "1", "8", "8", "t.bmp"}, 1051, {{0, work + "/doc.pdf"}}},
        {{"remove-stamps", "doc.pdf", "tag"}, 2072, {{0, work + "/doc.pdf"}, {1, "tag"}}},
        {{"draw", "doc.pdf", "1", "--size", "4x4", "--out", "d.bmp"},
         1054,
         {{0, work + "/doc.pdf"}}},
    };
    for (const Case& c : cases) {
        std::size_t before = plugin_.requests().size();
        // Run from work, so "../prev.bmp" in the 2051 case resolves to top/prev.bmp.
        RunQbcall(c.args, {work, ""});
        std::vector<FakeRequest> requests = plugin_.requests();
        // Exactly one request per run, so requests.back() is this case's request.
        ASSERT_EQ(requests.size(), before + 1) << c.args[0];
        const FakeRequest& request = requests.back();
        EXPECT_EQ(request.command, c.command);
        for (const auto& [index, value] : c.expected) {
            ASSERT_LT(index, request.args.size()) << c.args[0];
            EXPECT_EQ(request.args[index], value) << c.args[0] << " argument " << index;
        }
    }
}

// An output that is an input, under any name, is refused before anything is sent.
TEST_F(QbcallTest, RefusesAnOutputThatIsAnInput) {
    Reply({});
    const std::string work = qbtest::UseTemporaryRuntimeDir() + "/same";
    const std::string errors = qbtest::UseTemporaryRuntimeDir() + "/same.err";
    std::filesystem::create_directories(work + "/sub");
    std::ofstream(work + "/scan.tif") << "TIFF";
    std::ofstream(work + "/doc.pdf") << "PDF";
    // link.pdf is a relative symlink to doc.pdf and hard.pdf another name for the same file. Only
    // a check on the file itself, not its name, can catch these.
    std::filesystem::create_symlink("doc.pdf", work + "/link.pdf");
    std::filesystem::create_hard_link(work + "/doc.pdf", work + "/hard.pdf");
    struct Case {
        std::vector<std::string> args;
        std::string named; // the output the error names
    } cases[] = {
        {{"import", "scan.tif", "scan.tif"}, "scan.tif"},
        {{"2055", "scan.tif", "sub/../scan.tif"}, "scan.tif"},
        {{"2051", "doc.pdf", "0", "1", "100", "link.pdf", "80"}, "link.pdf"},
        {{"thumbnail", "doc.pdf", "1", "8", "8", "hard.pdf"}, "hard.pdf"},
        {{"--out", "doc.pdf", "2201", "doc.pdf", "0", "8", "8", "65536", "0", "0"}, "doc.pdf"},
        {{"2101", "doc.pdf", "1", "1", "0", "link.pdf", "E"}, "doc.pdf"},
        {{"draw", "doc.pdf", "1", "--size", "4x4", "--out", "doc.pdf"}, "doc.pdf"},
    };
    for (const Case& c : cases) {
        Result result = RunQbcall(c.args, {work, errors});
        EXPECT_EQ(result.exitCode, 3) << c.args[0];
        // The error text is read fresh for each case, since each spawn truncates the file.
        std::ifstream in(errors);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(text.find(work + "/" + c.named + " is both an input and an output"),
                  std::string::npos)
            << text;
    }
    EXPECT_TRUE(plugin_.requests().empty());
    // Refused outputs must leave both inputs unchanged.
    std::ifstream pdf(work + "/doc.pdf"), tif(work + "/scan.tif");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(pdf)), {}), "PDF");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(tif)), {}), "TIFF");
    // A document changed in place is read and written by design.
    EXPECT_EQ(RunQbcall({"2066", "doc.pdf", "0", "90"}, {work, ""}).exitCode, 0);
    // Only the in-place 2066 call reaches the plug-in.
    EXPECT_EQ(plugin_.requests().size(), 1u);
}

// Bitmaps are written as BMP or PNG only; any other name is refused before anything is sent.
TEST_F(QbcallTest, RefusesAnOutputNameItCannotWrite) {
    Reply({});
    const std::string work = qbtest::UseTemporaryRuntimeDir() + "/names";
    const std::string errors = work + ".err";
    std::filesystem::create_directories(work);
    struct Case {
        std::vector<std::string> args;
        const char* out;
    } cases[] = {
        {{"thumbnail", "doc.pdf", "1", "8", "8", "page.gif"}, "page.gif"},
        {{"view", "doc.pdf", "1", "8", "8", "1", "0", "0", "view.jpg"}, "view.jpg"},
        {{"draw", "doc.pdf", "1", "--size", "4x4", "--out", "drawn.tiff"}, "drawn.tiff"},
        {{"--out", "x.gif", "2201", "doc.pdf", "0", "8", "8", "65536", "0", "0"}, "x.gif"},
        {{"--out", "noextension", "1051", "doc.pdf", "1", "8", "8"}, "noextension"},
    };
    for (const Case& c : cases) {
        Result result = RunQbcall(c.args, {work, errors});
        EXPECT_EQ(result.exitCode, 3) << c.out;
        EXPECT_NE(FileText(errors).find(work + "/" + c.out +
                                        " cannot be written: the name must end in .bmp or .png"),
                  std::string::npos)
            << FileText(errors);
        // The refusal happens before any file is created.
        EXPECT_FALSE(std::filesystem::exists(work + "/" + c.out)) << c.out;
    }
    EXPECT_TRUE(plugin_.requests().empty());
}

TEST_F(QbcallTest, BitmapRepliesBecomeBmpAndPngFiles) {
    // 2 x 2 pixels at 24 bits: rows of 8 bytes, bottom row first.
    qb::BITMAPINFOHEADER header{40, 2, 2, 1, 24, 0, 16, 0, 0, 0, 0};
    // 40-byte info header plus two rows. Each row is 2 pixels × 3 bytes = 6 bytes, padded to a
    // multiple of 4, so 8 bytes; the top row starts at 48.
    std::vector<uint8_t> dib(40 + 16, 0);
    std::memcpy(dib.data(), &header, sizeof header);
    const uint8_t bottom[] = {255, 0, 0, 0, 255, 0}, top[] = {0, 0, 255, 10, 20, 30};
    std::memcpy(dib.data() + 40, bottom, 6);
    std::memcpy(dib.data() + 48, top, 6);
    std::vector<std::size_t> areaSizes;
    // areaSizes is captured by reference, so the handler reports the size of the area that qbcall
    // mapped.
    plugin_.SetHandler([&](const FakeRequest&, uint8_t* area, std::size_t size) {
        areaSizes.push_back(size);
        std::memcpy(area + kReplyBlockOffset, dib.data(), dib.size());
        return 1;
    });
    std::string dir = qbtest::UseTemporaryRuntimeDir();
    std::string bmp = dir + "/view.bmp", png = dir + "/view.png";
    Result result = RunQbcall(
        {"--json", "--out", bmp, "2201", "/x.pdf", "0", "3000", "2000", "65536", "0", "0"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("\"reply\":{\"width\":2,\"height\":2,\"bitCount\":24}"),
              std::string::npos);
    ASSERT_EQ(areaSizes.size(), 1u);
    // 3000 pixels at 3 bytes is 9000 bytes a row, already a multiple of 4, times 2000 rows, after
    // the 38-byte reply header and 40-byte info header.
    EXPECT_EQ(areaSizes[0], 38u + 40u + 9000u * 2000u); // sized for the requested view
    std::ifstream in(bmp, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    // A BMP file is the 14-byte file header followed by the DIB exactly as replied.
    ASSERT_EQ(file.size(), 14u + dib.size());
    EXPECT_TRUE(std::equal(dib.begin(), dib.end(), file.begin() + 14));

    EXPECT_EQ(RunQbcall({"--out", png, "1051", "/x.pdf", "1", "100", "100"}).exitCode, 0);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str()));
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    // BMP pixels are blue, green, red and bottom row first. PNG RGB is top row first, so the top
    // row (0,0,255),(10,20,30) becomes red then (30,20,10), followed by blue and green.
    const std::vector<uint8_t> expected = {255, 0, 0, 30, 20, 10, 0, 0, 255, 0, 255, 0};
    EXPECT_EQ(pixels, expected);

    // Exit code 4 is expected when the output file cannot be created.
    EXPECT_EQ(
        RunQbcall({"--out", dir + "/no/such/dir.bmp", "1051", "/x.pdf", "1", "9", "9"}).exitCode,
        4);
}

TEST_F(QbcallTest, ProgressLinesAndCancelWithCtrlC) {
    std::atomic<bool> sawMarker{false};
    plugin_.SetHandler([&](const FakeRequest&, uint8_t* area, std::size_t) {
        // Five bytes copies the literal's NUL as well, ending the progress text.
        std::memcpy(area + kProgressOffset, "\n%37", 5);
        // The handler blocks until qbcall writes the cancel marker over the start of the area,
        // which happens only after SIGINT.
        qbtest::WaitUntil([&] { return std::memcmp(area, kCancelMarker, 19) == 0; });
        sawMarker = true;
        std::strcpy(reinterpret_cast<char*>(area + kReplyBlockOffset), "Cancelled");
        return 0;
    });
    QbcallProcess process({"--progress", "2055", "/in.tif", "/out.pdf"});
    // Waiting for the first progress line ensures the handler is running before the signal is
    // sent.
    EXPECT_EQ(process.ReadLine(), "progress 37");
    process.Signal(SIGINT);
    EXPECT_EQ(process.ReadLine(), "progress FIN");
    EXPECT_EQ(process.ReadLine(), "RET_NG");
    EXPECT_EQ(process.ReadLine(), "error: Cancelled");
    EXPECT_EQ(process.Wait(), 1);
    EXPECT_TRUE(sawMarker);
    // Joins the window thread before the locals captured by reference in the handler are
    // destroyed.
    plugin_.Stop();
}

// One keypress may reach qbcall twice: a Ctrl-C while the import's cancel is under way keeps
// qbcall waiting for the outcome instead of leaving the plug-in to finish alone.
TEST_F(QbcallTest, ImportWaitsForItsCancelThroughFurtherCtrlC) {
    std::atomic<bool> sawMarker{false}, release{false};
    plugin_.SetHandler([&](const FakeRequest&, uint8_t* area, std::size_t) {
        std::memcpy(area + kProgressOffset, "\n%10", 5);
        qbtest::WaitUntil([&] { return std::memcmp(area, kCancelMarker, 19) == 0; });
        sawMarker = true;
        qbtest::WaitUntil([&] { return release.load(); });
        std::strcpy(reinterpret_cast<char*>(area + kReplyBlockOffset), "Cancelled");
        return 0;
    });
    const std::string errors = qbtest::UseTemporaryRuntimeDir() + "/import.err";
    auto errorText = [&] {
        std::ifstream in(errors);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    QbcallProcess process({"--progress", "import", "/in.tif", "/out.pdf"}, {"", errors});
    EXPECT_EQ(process.ReadLine(), "progress 10");
    process.Signal(SIGINT);
    // The second signal is sent only after the handler has seen the marker, so it arrives while
    // the cancel is under way.
    qbtest::WaitUntil([&] { return sawMarker.load(); });
    process.Signal(SIGINT);
    // release is set only once qbcall has said it is still cancelling, proving it kept waiting
    // through the second signal.
    qbtest::WaitUntil([&] { return errorText().find("still cancelling") != std::string::npos; });
    release = true;
    EXPECT_EQ(process.Wait(), 1);
    EXPECT_NE(errorText().find("import cancelled"), std::string::npos) << errorText();
    plugin_.Stop(); // the handler still reads this test's flags
}

TEST_F(QbcallTest, SecondCtrlCStopsWaitingAndFreesTheLock) {
    std::atomic<bool> sawMarker{false}, release{false};
    plugin_.SetHandler([&](const FakeRequest&, uint8_t* area, std::size_t) {
        std::memcpy(area + kProgressOffset, "\n%10", 5);
        qbtest::WaitUntil([&] { return std::memcmp(area, kCancelMarker, 19) == 0; });
        sawMarker = true;
        qbtest::WaitUntil([&] { return release.load(); });
        return 0;
    });
    QbcallProcess process({"--progress", "2055", "/in.tif", "/out.pdf"});
    EXPECT_EQ(process.ReadLine(), "progress 10");
    process.Signal(SIGINT);
    qbtest::WaitUntil([&] { return sawMarker.load(); });
    process.Signal(SIGINT);
    // For 2055 the second SIGINT ends qbcall with the signal's code, 128 + 2, while the handler is
    // still blocked.
    EXPECT_EQ(process.Wait(), 130);
    // The caller is gone while the plug-in still works: the next caller is not kept out.
    CallLock lock;
    std::string error;
    // The lock must be free even though the plug-in is still inside the call, because release has
    // not been set yet.
    EXPECT_TRUE(lock.Acquire(qbtest::UseTemporaryRuntimeDir(), false, &error)) << error;
    lock.Release();
    release = true;
    plugin_.Stop(); // the handler still reads this test's flags
}

// The text stamp forms: every field the command gets, pages counted from 1, sizes and margins
// as 16.16 values, the selections each command understands; bad values stop before a call.
TEST_F(QbcallTest, TextStampFormsSendTheirCommandsFields) {
    // Sizes and margins go out as 16.16 values: the stamp size 3145728 is 48 × 65536, 688128 is
    // 10.5 × 65536, 1310720 is 20 × 65536, 786432 is 12 × 65536, 589824 is 9 × 65536, 327680 is 5
    // × 65536 and 983040 is 15 × 65536.
    Reply({});
    const std::string here = std::filesystem::current_path().lexically_normal().string();
    const std::string pdf = here + "/a.pdf";
    struct Case {
        std::vector<std::string> args;
        int command;
        std::vector<std::string> sent;
    } cases[] = {
        {{"stamp-text", "a.pdf", "DRAFT", "--angle", "45", "--pages", "2-3", "--select", "even",
          "--fill", "0x0000FF", "--transparency", "50", "--render", "invisible", "--behind"},
         2070,
         {pdf, "DRAFT", "", "3145728", "45", "255", "0", "50", "4", "qbcall_text", "1", "2", "2",
          "0", "1"}},
        {{"stamp-text", "a.pdf", "X", "--tag", "t", "--pages", "3-", "--blank-pages"},
         2070,
         {pdf, "X", "", "3145728", "0", "0", "0", "0", "0", "t", "2", "-1", "0", "1", "0"}},
        {{"number-pages", "a.pdf", "--prefix", "P ", "--position", "top-left", "--margins",
          "10.5,20", "--size", "12", "--even-font", "Times-Roman", "--select", "odd"},
         2068,
         {pdf,      "1",           "0",  "-1", "1", "688128", "1310720",
          "786432", "Helvetica",   "P ", "",   "1", "688128", "1310720",
          "786432", "Times-Roman", "P ", "",   "0", "1"}},
        {{"number-pages", "a.pdf", "--simple", "--pages", "2-4", "--offset", "1.5", "--start", "7"},
         2057,
         {pdf, "7", "2", "4", "1.5000", "10.0000", "10", ""}},
        {{"header-footer", "a.pdf", "--footer-centre", "- %d -", "--format", "--offset", "0",
          "--margins", "5,15", "--size", "9", "--pages", "2"},
         2075,
         {pdf,      "1", "1", "0",      "0",      "Helvetica", "589824", "", "327680",
          "",       "0", "",  "327680", "983040", "Helvetica", "589824", "", "327680",
          "- %d -", "0", "",  "327680", "983040", "119",       "0"}},
        {{"remove-header-footer", "a.pdf", "--footer-centre", "--select", "odd"},
         2076,
         {pdf, "0", "0", "0", "0", "1", "0", "0", "-1", "2"}},
        {{"remove-header-footer", "a.pdf", "--pages", "3-4"},
         2076,
         {pdf, "1", "1", "1", "1", "1", "1", "2", "3", "0"}},
    };
    for (const Case& c : cases) {
        std::size_t before = plugin_.requests().size();
        EXPECT_EQ(RunQbcall(c.args).exitCode, 0) << c.args[0];
        std::vector<FakeRequest> requests = plugin_.requests();
        ASSERT_EQ(requests.size(), before + 1) << c.args[0];
        EXPECT_EQ(requests.back().command, c.command);
        // The whole argument list is compared, so every field, defaults included, is pinned down.
        EXPECT_EQ(requests.back().args, c.sent) << c.args[0];
    }
    const std::size_t sent = plugin_.requests().size();
    // Each bad option value must give exit code 3 and send nothing, which the count check after
    // the loop confirms.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"stamp-text", "a.pdf"},
             {"stamp-text", "a.pdf", "X", "--transparency", "150"},
             {"stamp-text", "a.pdf", "X", "--pages", "0-2"},
             {"stamp-text", "a.pdf", "X", "--pages", "3-2"},
             {"stamp-text", "a.pdf", "X", "--render", "glow"},
             {"stamp-text", "a.pdf", "X", "--fill", "red"},
             {"stamp-text", "a.pdf", "X", "--tag", ""},
             {"number-pages", "a.pdf", "--position", "middle"},
             {"number-pages", "a.pdf", "--select", "some"},
             {"number-pages", "a.pdf", "--margins", "10"},
             {"number-pages", "a.pdf", "--simple", "--size", "0"},
             {"header-footer", "a.pdf", "--size", "0"},
             {"header-footer", "a.pdf", "--header-left"},
             {"header-footer", "a.pdf", "--colour", "red"},
             {"remove-header-footer", "a.pdf", "--footer"}}) {
        EXPECT_EQ(RunQbcall(args).exitCode, 3) << args[0] << " " << args.back();
    }
    EXPECT_EQ(plugin_.requests().size(), sent);
}

// compose reads a JSON job and sends its fields as command 3000; --print-fields shows the
// same fields without sending; a bad job is a usage error naming the file and the key.
TEST_F(QbcallTest, ComposeSendsTheJobFileAsCommand3000) {
    const std::string work = qbtest::UseTemporaryRuntimeDir() + "/compose";
    const std::string errors = work + ".err";
    std::filesystem::create_directories(work);
    std::ofstream(work + "/doc.pdf") << "%PDF-1.4\n";
    std::ofstream(work + "/job.json") << R"({"numbers": {"font": "NoSuchFont", "pages": "2-"},
               "masks": {"boxes": [{"left": 0, "top": 50, "right": 50, "bottom": 0}]}})";
    std::ofstream(work + "/bad.json") << R"({"numbers": {"colour": "red"}})";
    Reply({});
    // --print-fields must not send, which the empty request list after it checks.
    Result printed =
        RunQbcall({"compose", "--print-fields", "--job", "job.json", "doc.pdf"}, {work, errors});
    EXPECT_EQ(printed.exitCode, 0) << FileText(errors);
    EXPECT_TRUE(plugin_.requests().empty());
    Result sent = RunQbcall({"compose", "doc.pdf", "--job", "job.json"}, {work, errors});
    EXPECT_EQ(sent.exitCode, 0) << FileText(errors);
    std::vector<FakeRequest> requests = plugin_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command, 3000);
    // The job's fields come out as 95 arguments, the first being the PDF made whole against work.
    ASSERT_EQ(requests[0].args.size(), 95u);
    EXPECT_EQ(requests[0].args[0], work + "/doc.pdf");
    std::string lines;
    // --print-fields prints one line per argument, numbered from 1 and tab-separated, and must
    // match what was actually sent.
    for (std::size_t i = 0; i < requests[0].args.size(); ++i)
        lines += std::to_string(i + 1) + "\t" + requests[0].args[i] + "\n";
    EXPECT_EQ(printed.out, lines);

    // Without a text from the plug-in, the failure names the job's fonts.
    Reply({}, 0);
    EXPECT_EQ(RunQbcall({"compose", "doc.pdf", "--job", "job.json"}, {work, errors}).exitCode, 1);
    EXPECT_NE(FileText(errors).find("no font named \"NoSuchFont\""), std::string::npos)
        << FileText(errors);

    // None of the bad-job cases below may reach the plug-in.
    const std::size_t before = plugin_.requests().size();
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"compose", "doc.pdf", "--job", "bad.json"}, "bad.json: unknown key \"numbers.colour\""},
        {{"compose", "doc.pdf", "--job", "none.json"}, "none.json: cannot read the job file"},
        {{"compose", "doc.pdf", "--job", "."}, ". is a folder, not a job file"},
        {{"compose", "doc.pdf"}, "compose needs --job FILE"},
        {{"compose", "--job", "job.json"}, "compose needs PDF"},
        {{"compose", "doc.pdf", "--job", "job.json", "--force"}, "unknown option --force"},
    };
    for (const Case& c : cases) {
        // Job and argument errors are usage errors, exit code 3, naming the file or the missing
        // piece.
        EXPECT_EQ(RunQbcall(c.args, {work, errors}).exitCode, 3) << c.says;
        EXPECT_NE(FileText(errors).find(c.says), std::string::npos) << FileText(errors);
    }
    EXPECT_EQ(plugin_.requests().size(), before);
}

} // namespace
