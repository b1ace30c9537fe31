/*
 * Parses one text covering the profile rules: section and key names match without regard to case,
 * the first of repeated keys wins, a repeated section merges into the first, values are trimmed
 * and unquoted, integers clamp, and lines that are neither section nor key are skipped. The same
 * text is then written to a file to check the file readers and their defaults once it is gone.
 */
#include "platform/profile.h"

#include "scratch.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Three marker bytes come before the comment line, line ends mix CRLF and LF, and one section
// repeats in another case.
const char* kText = "\xEF\xBB\xBF; scanner description\r\n"
                    "[Description]\r\n"
                    "PageCount = 3\r\n"
                    "Width=-2480\r\n"
                    "Empty=\r\n"
                    "Words=abc\r\n"
                    "Leading=12abc\r\n"
                    "Huge=99999999999\r\n"
                    "Tiny=-99999999999\r\n"
                    "Quoted=\"  spaced value  \"\r\n"
                    "Name = Scan 1 \r\n"
                    "pagecount=7\r\n"
                    "not a key line\r\n"
                    "[ Other ]\n"
                    "Key=other\n"
                    "[description]\n"
                    "Extra=1\n";

struct IntCase {
    const char* section;
    const char* key;
    int expected;
};

TEST(Profile, IntegersFollowProfileRules) {
    qb::ProfileFile profile = qb::ProfileFile::Parse(kText);
    // An empty value gives the default, text gives 0, leading digits are read up to the first
    // other character, and out-of-range numbers clamp, so -99999999999 reads as -2147483648.
    const IntCase cases[] = {
        {"Description", "PageCount", 3},     {"DESCRIPTION", "pagecount", 3}, // first one wins
        {"Description", "Width", -2480},     {"Description", "Empty", -1},
        {"Description", "Words", 0},         {"Description", "Leading", 12},
        {"Description", "Huge", 2147483647}, {"Description", "Tiny", -2147483647 - 1},
        {"Description", "Missing", -1},      {"Nowhere", "PageCount", -1},
        {"Description", "Extra", 1}, // a repeated section adds to the first
    };
    for (const IntCase& c : cases)
        EXPECT_EQ(profile.GetInt(c.section, c.key, -1), c.expected) << c.section << "/" << c.key;
}

TEST(Profile, StringsAreTrimmedAndUnquoted) {
    qb::ProfileFile profile = qb::ProfileFile::Parse(kText);
    // Unquoted values lose surrounding spaces; quotes are removed but the spaces inside them stay.
    EXPECT_EQ(profile.GetString("description", "NAME", "dflt"), "Scan 1");
    EXPECT_EQ(profile.GetString("Description", "Quoted", ""), "  spaced value  ");
    EXPECT_EQ(profile.GetString("other", "key", ""), "other");
    EXPECT_EQ(profile.GetString("Description", "Nope", "dflt"), "dflt");
    // A line without = is no key, so even its whole text finds nothing.
    EXPECT_FALSE(profile.GetString("Description", "not a key line"));
    // A section keeps its first spelling, "[ Other ]" is trimmed, and the repeated section is
    // listed once.
    EXPECT_EQ(profile.Sections(), (std::vector<std::string>{"Description", "Other"}));
    EXPECT_EQ(profile.Keys("Other"), std::vector<std::string>{"Key"});
    EXPECT_TRUE(profile.HasSection("OTHER"));
    // The comment line does not make a section.
    EXPECT_FALSE(profile.HasSection("scanner description"));
}

TEST(Profile, ReadsFilesAndDefaultsWhenMissing) {
    qbtest::ScratchFile file("profile", kText);
    ASSERT_FALSE(file.path().empty());
    const std::string& path = file.path();
    EXPECT_EQ(qb::GetPrivateProfileInt("Description", "PageCount", -1, path), 3);
    EXPECT_EQ(qb::GetPrivateProfileString("Other", "Key", "", path), "other");
    // Once the file is removed, the readers fall back to their defaults and Load gives no profile.
    std::remove(path.c_str());
    EXPECT_EQ(qb::GetPrivateProfileInt("Description", "PageCount", -1, path), -1);
    EXPECT_EQ(qb::GetPrivateProfileString("Other", "Key", "none", path), "none");
    EXPECT_FALSE(qb::ProfileFile::Load(path));
}

} // namespace
