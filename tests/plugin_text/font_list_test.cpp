// Command 2056 and the font name list it writes.
#include "command_fixture.h"

#include "commands/font_list.h"
#include "stamping/font_names.h"

#include "platform/code_page.h"
#include "platform/sinks.h"
#include "platform/string_resources.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

using namespace qbsupport;
using namespace qbtest;

namespace {

// Binary mode keeps the CR LF pairs that Lines checks.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Splits on CR LF; an empty text gives no lines, and a trailing piece without CR LF fails the
// expectation below.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, at - start));
        start = at + 2;
    }
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& name) {
    return std::find(lines.begin(), lines.end(), name) != lines.end();
}

// The name list is a process-wide singleton, so it is cleared around each test; TearDown also
// returns the language to English for later tests.
class FontList : public PluginCommands {
protected:
    void SetUp() override {
        PluginCommands::SetUp();
        FontNameList::Instance().Clear();
    }
    void TearDown() override {
        FontNameList::Instance().Clear();
        qb::SetUserLanguage(qb::kLangEnglish);
    }
};

// The first 12 lines must be these standard names in this order.
const char* const kStandard[] = {
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic"};

TEST_F(FontList, EnglishListStartsWithStandardNamesThenFontNames) {
    std::string out = dir.file("fonts.txt");
    HandlerReply reply = RunCommand(2056, {out});
    ASSERT_EQ(reply.result, 1) << reply.text();
    // A leading NUL in the reply block means the command returned an empty text.
    EXPECT_EQ(reply.block[0], '\0');
    std::vector<std::string> lines = Lines(Slurp(out));
    ASSERT_GT(lines.size(), 12u);
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(lines[i], kStandard[i]);
    // Names after the 12 standard ones must be unique.
    std::set<std::string> unique(lines.begin() + 12, lines.end());
    EXPECT_EQ(unique.size(), lines.size() - 12) << "no name twice";
    // Under English, a font with a family name containing a space is listed under its name without
    // spaces.
    if (Has(lines, "LiberationSans")) {
        EXPECT_FALSE(Has(lines, "Liberation Sans")) << "English hosts list font names";
    }
    // Likewise, an English list must not contain the localized IPA name.
    if (Has(lines, "IPAGothic")) {
        EXPECT_FALSE(Has(lines, "IPA\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF"));
    }
}

// Under Japanese the localized family name replaces the font name; without that font installed the
// test is skipped.
TEST_F(FontList, JapaneseListUsesLocalizedFamilyNamesAndIsBuiltOnce) {
    qb::SetUserLanguage(qb::kLangJapanese);
    std::string first = dir.file("first.txt");
    ASSERT_EQ(RunCommand(2056, {first}).result, 1);
    std::vector<std::string> lines = Lines(Slurp(first));
    ASSERT_GT(lines.size(), 12u);
    EXPECT_EQ(lines[0], "Courier");
    if (!Has(lines, "IPA\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF"))
        GTEST_SKIP() << "IPA Gothic is not installed";
    EXPECT_FALSE(Has(lines, "IPAGothic"));
    // Latin fonts have no Japanese name: listed under their family name.
    if (Has(lines, "Liberation Sans")) {
        EXPECT_FALSE(Has(lines, "LiberationSans"));
    }

    // A second call writes the same list from memory: nothing is enumerated again.
    qb::CaptureSinks capture;
    std::string second = dir.file("second.txt");
    ASSERT_EQ(RunCommand(2056, {second}).result, 1);
    EXPECT_EQ(Slurp(second), Slurp(first));
    EXPECT_TRUE(capture.debugLines().empty());
}

TEST_F(FontList, UncreatableFileFailsWithTextButTheListIsBuilt) {
    // A path in a missing folder, the directory itself, and an empty path each fail with a text
    // shorter than 512 bytes.
    for (const std::string& path :
         {dir.file("no/such/folder/fonts.txt"), dir.path(), std::string()}) {
        HandlerReply reply = RunCommand(2056, {path});
        EXPECT_EQ(reply.result, 0) << path;
        EXPECT_FALSE(reply.text().empty()) << path;
        EXPECT_LT(reply.text().size(), 512u);
    }
    // The list is built before the file write fails, so it stays filled.
    EXPECT_FALSE(FontNameList::Instance().Empty());
}

TEST_F(FontList, ExistingFileIsReplaced) {
    std::string out = dir.file("old.txt");
    // A 100000-byte file of 'x' checks that the output replaces the old file instead of writing
    // over its start.
    std::ofstream(out) << std::string(100000, 'x');
    ASSERT_EQ(RunCommand(2056, {out}).result, 1);
    // Any run of 11 'x' would be a leftover of the old content.
    EXPECT_EQ(Slurp(out).find('x' + std::string(10, 'x')), std::string::npos);
    EXPECT_EQ(Slurp(out).rfind("Courier\r\n", 0), 0u);
}

TEST_F(FontList, LongNamesAreCutToTheNodeAtACharacterBoundary) {
    std::string longName;
    // Grows to 600 bytes, that is 200 three-byte characters.
    while (longName.size() < 600)
        longName += "\xE6\x97\xA5"; // 日, three bytes
    FontNameList::Instance().Append(longName.c_str());
    // The second append is cut to the same 513 bytes, so it is a duplicate and the list keeps one
    // entry.
    FontNameList::Instance().Append(longName.c_str()); // the cut name is already there
    ASSERT_EQ(FontNameList::Instance().Names().size(), 1u);
    const std::string& kept = FontNameList::Instance().Names()[0];
    // 171 × 3 = 513; a 172nd character would end at byte 516.
    EXPECT_EQ(kept.size(), 513u); // 171 whole characters of 515 bytes
    // A value from HostToUtf8 means the cut left no partial character.
    EXPECT_TRUE(qb::HostToUtf8(kept).has_value());
}

} // namespace
