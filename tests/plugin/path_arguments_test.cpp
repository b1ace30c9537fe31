// Paths the dispatcher refuses before any handler runs: relative ones, which would reach a file
// in the host's working directory, and an output that is the command's own input.
#include "command_fixture.h"

#include "platform/string_resources.h"

#include <filesystem>
#include <unistd.h>

using namespace qbtest;

namespace {

// Both texts are compared whole with the reply, so a change to the resource strings must be made
// here too.
constexpr const char* kRelativeText = "A file path must be absolute (start with \"/\").";
constexpr const char* kSameFileText = "The output file is the input file; choose another name.";

// Runs in `dir` as the working directory, as a host started there would.
class PathArguments : public PluginCommands {
protected:
    // The base SetUp runs first so `dir` exists; the old working directory is saved before the
    // switch so TearDown can go back, and `original` is the byte snapshot every test compares
    // victim.pdf against.
    void SetUp() override {
        PluginCommands::SetUp();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        qbkit::MakePdf(dir.file("victim.pdf"), 2);
        original = qbkit::ReadFile(dir.file("victim.pdf"));
    }
    // Restores the saved directory, so later tests in the same process do not run inside this
    // scratch folder.
    void TearDown() override { std::filesystem::current_path(previous); }

    // Every field a path outside the working directory, field `relative` "victim.pdf".
    std::vector<std::string> Args(std::size_t relative) const {
        // The "elsewhere" folder is never created, so the absolute fields name nothing that exists
        // and only the relative field can trigger the refusal; `relative` must be below 8, the
        // vector's size.
        std::vector<std::string> args(8, dir.file("elsewhere/none.pdf"));
        args[relative] = "victim.pdf";
        return args;
    }

    std::filesystem::path previous;
    std::string original;
};

} // namespace

TEST_F(PathArguments, EveryPathFieldOfEveryCommandRefusesARelativePath) {
    std::size_t count = 0;
    const qbsupport::CommandEntry* rows = qbsupport::CommandTable(&count);
    int checked = 0;
    for (std::size_t r = 0; r < count; ++r) {
        for (std::size_t field = 0; field < 32; ++field) {
            // Bit `field` of pathFields marks argument `field` as a path: pathFields 0b101 tests
            // fields 0 and 2 and skips field 1.
            if ((rows[r].pathFields >> field & 1u) == 0)
                continue;
            SCOPED_TRACE(std::to_string(rows[r].number) + " field " + std::to_string(field));
            HandlerReply reply = RunCommand(rows[r].number, Args(field));
            EXPECT_EQ(reply.result, 0);
            EXPECT_EQ(reply.text(), kRelativeText);
            // An unchanged victim.pdf shows the relative name was never resolved against the
            // working directory.
            EXPECT_EQ(qbkit::ReadFile(dir.file("victim.pdf")), original);
            ++checked;
        }
    }
    // The commands that name files: each with its path fields.
    for (int32_t number :
         {1001, 1002, 1003, 1004, 1051, 1052, 1053, 1054, 2051, 2055, 2056, 2057, 2061, 2062, 2063,
          2064, 2065, 2066, 2067, 2068, 2069, 2070, 2072, 2075, 2076, 2080, 2101, 2102, 2201})
        EXPECT_NE(qbsupport::FindCommand(number)->pathFields, 0u) << number;
    // A lower bound on the runs, so a shortened table or a wrong mask cannot pass with few or no
    // checks.
    EXPECT_GE(checked, 28);
    // Expects the first entry listed in the working directory to be victim.pdf, its only entry
    // when no command created a file or folder beside it.
    EXPECT_EQ(std::filesystem::directory_iterator(dir.path())->path().filename(), "victim.pdf");
}

// A path counts as absolute only when its first character is "/": the empty string, dot forms and
// a leading blank before "/" are all refused.
TEST_F(PathArguments, EmptyAndDotPathsAreRelativeToo) {
    for (const char* path : {"", ".", "./victim.pdf", "../victim.pdf", " /victim.pdf"}) {
        HandlerReply reply = RunCommand(2067, {path, "0"});
        EXPECT_EQ(reply.result, 0) << path;
        EXPECT_EQ(reply.text(), kRelativeText) << path;
    }
    EXPECT_EQ(qbkit::ReadFile(dir.file("victim.pdf")), original);
    // An absolute path still works.
    EXPECT_EQ(RunCommand(2067, {dir.file("victim.pdf"), "0"}).result, 1);
}

// The same refusal as kRelativeText, with the host's language set to Japanese before the call.
TEST_F(PathArguments, TheTextFollowsTheHostLanguage) {
    qb::SetUserLanguage(qb::kLangJapanese);
    HandlerReply reply = RunCommand(1003, {"victim.pdf"});
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(reply.text(), "ファイルのパスは絶対パス（\"/\" で始まるもの）で指定してください。");
}

// Each row names the same file as input and output in a different way: identical strings, a
// symbolic link, a hard link, a "./" segment and a "sub/.." detour; every one must be recognised.
TEST_F(PathArguments, AnOutputThatIsAnInputIsRefused) {
    std::string pdf = dir.file("victim.pdf");
    std::filesystem::create_symlink(pdf, dir.file("link.pdf"));
    std::filesystem::create_hard_link(pdf, dir.file("hard.pdf"));
    const struct {
        int32_t command;
        std::vector<std::string> args;
    } rows[] = {
        {2051, {pdf, "0", "1", "100", pdf}},
        {2051, {pdf, "1", "1", "100", dir.file("link.pdf")}},
        {2051, {dir.file("link.pdf"), "0", "1", "100", pdf}},
        {2051, {pdf, "0", "1", "100", dir.file("./hard.pdf")}},
        {2051, {pdf, "0", "1", "100", dir.file("sub/../victim.pdf")}},
        {2055, {pdf, pdf}},
        {2055, {pdf, dir.file("link.pdf")}},
    };
    // The rows hold only strings, so "sub" needs to exist just before the loop for
    // "sub/../victim.pdf" to resolve.
    std::filesystem::create_directory(dir.file("sub"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.back());
        HandlerReply reply = RunCommand(row.command, row.args);
        EXPECT_EQ(reply.result, 0);
        EXPECT_EQ(reply.text(), kSameFileText);
        EXPECT_EQ(qbkit::ReadFile(pdf), original);
        // The link must still be a link, so the refusal came before anything replaced it with a
        // plain file.
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.pdf")));
    }
    // Another output is written as ever.
    EXPECT_EQ(RunCommand(2051, {pdf, "0", "1", "100", dir.file("page.bmp")}).result, 1);
    // The refusal is specific to the same file: a different output under the same folder is
    // written.
    EXPECT_TRUE(std::filesystem::exists(dir.file("page.bmp")));
}
