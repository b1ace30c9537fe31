// The assembly handlers in this process against the real host tables: what they refuse before
// any document is opened, whatever the caller did or did not check.
#include "command_fixture.h"

#include <filesystem>

namespace {

using qbtest::PluginCommands;
using qbtest::RunCommand;

// Each case must be refused with result 0 and leave a.pdf byte for byte as it was.
TEST_F(PluginCommands, AssemblyRefusesPathsItMustNotUse) {
    std::string a = dir.file("a.pdf");
    qbkit::MakePdf(a, 2);
    std::string before = qbkit::ReadFile(a);
    struct Case {
        const char* what;
        int32_t command;
        std::vector<std::string> args;
        std::string text;
    } cases[] = {
        {"2101 writing over its source",
         2101,
         {a, "1", "2", "0", a, "I     E", "0", "1", "0", "0", "0"},
         "The output file is the input file"},
        {"2101 relative source",
         2101,
         {dir.file("out.pdf"), "1", "2", "0", "a.pdf", "I     E", "0", "1", "0", "0", "0"},
         "must be absolute"},
        {"2062 relative item", 2062, {a, "1", "0", "a.pdf", "0", "0"}, "must be absolute"},
        {"2061 mode 0", 2061, {a, "0", "0", "0", "1", "0", a}, ""},
    };
    for (const Case& c : cases) {
        qbtest::HandlerReply reply = RunCommand(c.command, c.args);
        EXPECT_EQ(reply.result, 0) << c.what;
        // find of an empty text is always 0, so for the case without text this check passes
        // whatever the reply says.
        EXPECT_NE(reply.text().find(c.text), std::string::npos) << c.what << ": " << reply.text();
        // That case needs its own check that the reply text is empty.
        if (c.text.empty()) {
            EXPECT_EQ(reply.text(), "") << c.what;
        }
        EXPECT_EQ(qbkit::ReadFile(a), before) << c.what;
    }
    // The relative-source case must fail before its output file is created.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.pdf")));
}

} // namespace
