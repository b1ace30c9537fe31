// A compose job file becomes the fields of command 3000: each section its fields, in the
// command's units and page numbering; a bad job is refused naming the file and the key.
#include "compose_job.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace {

using Expected = std::map<int, std::string>; // field number (from 1) to value

// Gives the normalized absolute path of name, taken from the test's working directory. Relative
// paths in a job are expected back in this form, and lexically_normal folds away "..", so
// "art/../logo.bmp" is compared with Here("logo.bmp").
std::string Here(const std::string& name) {
    return (std::filesystem::current_path() / name).lexically_normal().string();
}

// The job is always named "job.json". A refused job is recorded as a non-fatal failure showing the
// JSON and the problem, but the fields are still returned, so the caller's own checks still run
// and report.
std::vector<std::string> Compose(const std::string& json, const std::string& pdf = "doc.pdf") {
    std::vector<std::string> fields;
    std::string problem;
    EXPECT_TRUE(qbcall::ComposeFields(json, "job.json", pdf, &fields, &problem)) << json << "\n"
                                                                                 << problem;
    return fields;
}

// Only the listed field numbers are checked, each counted from 1 and read at index number - 1. The
// ASSERT_LE leaves this helper before an index past the end is read, and the rest of the test
// carries on.
void ExpectFields(const std::string& json, const Expected& expected) {
    std::vector<std::string> fields = Compose(json);
    for (const auto& [number, value] : expected) {
        ASSERT_LE(std::size_t(number), fields.size()) << json;
        EXPECT_EQ(fields[std::size_t(number - 1)], value) << json << "\nfield " << number;
    }
}

// Field 1 is the PDF's absolute path. The job fills 90 fields in all, and no section is enabled
// unless the job names it.
TEST(ComposeJob, AnEmptyJobEnablesNothingAndCarriesTheDefaults) {
    std::vector<std::string> fields = Compose("{}");
    ASSERT_EQ(fields.size(), 90u);
    EXPECT_EQ(fields[0], Here("doc.pdf"));
    // These are the enable flags of the sections: includeBlankPages, numbers, headerFooter,
    // textStamp, imageStamp and masks. Field 85 is the masks flag, as the mask test's tail shows.
    for (int enable : {2, 3, 23, 48, 62, 85})
        EXPECT_EQ(fields[std::size_t(enable - 1)], "0") << "field " << enable;
    // Fields 73 to 81 are the removal flags in the order of the "remove" kinds; 82 to 84 are the
    // stamp order and layer fields, which are also 0 when no stamp is given.
    for (int removal = 73; removal <= 84; ++removal)
        EXPECT_EQ(fields[std::size_t(removal - 1)], "0") << "field " << removal;
    // Sizes and distances come in 16.16: 655360 is 10 × 65536 and 3145728 is 48 × 65536. The
    // picture path in field 67 stays empty when no image stamp is given.
    ExpectFields("{}", {{4, "1"},          {5, "0"},          {6, "-1"},
                        {7, "8"},          {8, "655360"},     {10, "655360"},
                        {11, "Helvetica"}, {14, "8"},         {18, "Helvetica"},
                        {26, "1"},         {29, "Helvetica"}, {30, "655360"},
                        {37, "655360"},    {51, "3145728"},   {57, "qbcall_text"},
                        {60, "-1"},        {63, "1"},         {65, "3"},
                        {66, "100"},       {67, ""},          {68, "Korv_Picture"},
                        {71, "-1"},        {87, "-1"},        {89, "1"},
                        {90, "0"}});
    // Without a PDF (--print-fields) the first field stays empty.
    EXPECT_EQ(Compose("{}", "")[0], "");
}

// Worked numbers from the cases below. A size of 10.5 becomes 10.5 × 65536 = 688128. A horizontal
// margin of 12.25 mm becomes 802816, since millimetres go to 16.16 with no conversion to points. A
// vertical margin of -3 becomes -196608. Pages "3-" become index 2 with -1 for an open end, and
// "2-4" become indices 1 and 3. A fill of "0x0000FF" becomes 255. Layout 4 passes through as 4,
// and the key "0x00FF00" becomes 65280. Fields 14 to 19 repeat the numbering settings for even
// pages.
TEST(ComposeJob, EachSectionFillsItsFields) {
    struct Case {
        const char* json;
        Expected expected;
    } cases[] = {
        {R"({"includeBlankPages": true})", {{2, "1"}}},
        // Page numbers: pages from 1 become indices from 0; millimetres and points 16.16.
        {R"({"numbers": {"start": 5, "pages": "3-", "select": "odd", "size": 10.5,
             "horizontalMargin": 12.25, "verticalMargin": -3, "position": "top-right",
             "font": "Times-Roman", "prefix": "Page ", "suffix": "/x", "blankPages": true}})",
         {{3, "1"},
          {4, "5"},
          {5, "2"},
          {6, "-1"},
          {7, "3"},
          {8, "802816"},
          {9, "-196608"},
          {10, "688128"},
          {11, "Times-Roman"},
          {12, "Page "},
          {13, "/x"},
          {14, "3"},
          {15, "802816"},
          {17, "688128"},
          {18, "Times-Roman"},
          {19, "Page "},
          {21, "1"},
          {22, "1"}}},
        // "even" changes only what it names on even pages.
        {R"({"numbers": {"pages": 4, "size": 12, "even": {"position": "bottom-left",
             "font": "Courier"}}})",
         {{5, "3"},
          {6, "3"},
          {7, "8"},
          {14, "7"},
          {17, "786432"},
          {18, "Courier"},
          {11, "Helvetica"}}},
        {R"({"headerFooter": {"pages": "2-4", "select": "even", "offset": 0, "blankPages": true,
             "header": {"left": "Minutes", "right": "%d", "size": 9, "font": "Courier",
                        "leftMargin": 5, "rightMargin": 7, "verticalMargin": 15},
             "footer": {"centre": "- %d -", "centreOffset": -2}}})",
         {{23, "1"},
          {24, "1"},
          {25, "3"},
          {26, "0"},
          {27, "2"},
          {29, "Courier"},
          {30, "589824"},
          {31, "Minutes"},
          {32, "327680"},
          {33, ""},
          {34, "0"},
          {35, "%d"},
          {36, "458752"},
          {37, "983040"},
          {38, "Helvetica"},
          {39, "655360"},
          {42, "- %d -"},
          {43, "-131072"},
          {47, "1"}}},
        {R"({"textStamp": {"text": "DRAFT", "size": 20.5, "angle": -45, "fill": "0x0000FF",
             "stroke": 65280, "transparency": 50, "render": "invisible", "tag": "t",
             "pages": "2", "select": "even", "blankPages": true, "behind": true}})",
         {{48, "1"},
          {49, "DRAFT"},
          {50, ""},
          {51, "1343488"},
          {52, "-45"},
          {53, "255"},
          {54, "65280"},
          {55, "50"},
          {56, "4"},
          {57, "t"},
          {58, "1"},
          {59, "1"},
          {60, "1"},
          {61, "2"},
          {82, "1"}}},
        {R"({"imageStamp": {"picture": "art/../logo.bmp", "layout": "middle-top",
             "key": "top-right", "opacity": 12.5, "tag": "p", "pages": "1-2",
             "select": "odd", "blankPages": true, "behind": true}})",
         {{62, "1"},
          {63, "3"},
          {64, "0"},
          {65, "9"},
          {66, "12.5"},
          {67, Here("logo.bmp")},
          {68, "p"},
          {69, "1"},
          {70, "0"},
          {71, "1"},
          {72, "1"},
          {83, "1"}}},
        {R"({"imageStamp": {"picture": "/a.bmp", "layout": 4, "key": "0x00FF00"}})",
         {{63, "6"}, {64, "65280"}, {65, "4"}, {66, "100"}, {67, "/a.bmp"}}},
        {R"({"remove": ["pageNumbers", "footerRight", "imageStamp"]})",
         {{73, "1"}, {74, "0"}, {79, "1"}, {80, "0"}, {81, "1"}}},
        {R"({"remove": ["pageNumbers", "headerLeft", "headerCentre", "headerRight", "footerLeft",
             "footerCentre", "footerRight", "textStamp", "imageStamp"]})",
         {{73, "1"},
          {74, "1"},
          {75, "1"},
          {76, "1"},
          {77, "1"},
          {78, "1"},
          {79, "1"},
          {80, "1"},
          {81, "1"},
          {3, "0"},
          {48, "0"}}},
    };
    // Each case composes its JSON afresh, so a field left unset by one case cannot carry over into
    // the next.
    for (const Case& c : cases)
        ExpectFields(c.json, c.expected);
}

// Fields 82-84: the text stamp runs first exactly when all three are equal.
TEST(ComposeJob, StampOrderAndLayersChooseFields82To84) {
    struct Case {
        bool textBehind, imageBehind;
        const char* order; // null: not given
        const char* expected;
    } cases[] = {
        {false, false, nullptr, "000"},       {false, false, "text-first", "000"},
        {false, false, "image-first", "001"}, {true, true, "text-first", "111"},
        {true, true, "image-first", "110"},   {true, false, "text-first", "100"},
        {false, true, "image-first", "010"},
    };
    // The JSON is built from the case's flags, and the stampOrder key is left out when order is
    // null, to test the default.
    for (const Case& c : cases) {
        std::string json = std::string("{\"textStamp\": {\"text\": \"T\", \"behind\": ") +
                           (c.textBehind ? "true" : "false") +
                           "}, \"imageStamp\": {\"picture\": \"/p.bmp\", \"behind\": " +
                           (c.imageBehind ? "true" : "false") + "}" +
                           (c.order ? std::string(", \"stampOrder\": \"") + c.order + "\"" : "") +
                           "}";
        std::vector<std::string> f = Compose(json);
        ASSERT_EQ(f.size(), 90u);
        // The three fields are joined into one string. With both stamps behind, "text-first" gives
        // "111" and "image-first" gives "110"; with neither behind, only "image-first" sets a bit.
        EXPECT_EQ(f[81] + f[82] + f[83], c.expected) << json;
    }
}

// Mask boxes are added after the 90 fixed fields, five per box, so two boxes give 100 fields.
TEST(ComposeJob, MaskBoxesFollowTheNinetyFields) {
    std::vector<std::string> f =
        Compose(R"({"masks": {"pages": "2-", "select": "even", "replace": false, "boxes": [
                 {"position": 5, "left": 100, "top": 200, "right": 300, "bottom": 150},
                 {"left": -1, "top": 842, "right": 595.0, "bottom": 800}]}})");
    // Index 84 is field 85, the masks enable flag.
    std::vector<std::string> tail(f.begin() + 84, f.end());
    // Reading the tail: enable 1, first index 1 and open end -1 from "2-", select 2 for even,
    // replace 0, box count 2. Then each box follows as position, left, top, right, bottom. The
    // second box takes the default position 1, and 595.0 is written as "595".
    EXPECT_EQ(tail, (std::vector<std::string>{"1", "1", "-1", "2", "0", "2", "5", "100", "200",
                                              "300", "150", "1", "-1", "842", "595", "800"}));
}

// Every bad job must be refused, with a problem text that starts with the file name and contains
// the quoted fragment, which names the key path down to list indices such as "masks.boxes[0].x".
TEST(ComposeJob, BadJobsNameTheFileAndTheKey) {
    struct Case {
        const char* json;
        const char* says;
    } cases[] = {
        {"{", "not a JSON job: parse error at line 1"},
        {"[1, 2]", "a job is a JSON object"},
        {R"({"colour": 1})", "unknown key \"colour\" (a job takes includeBlankPages"},
        {R"({"numbers": {"even": {"start": 2}}})", "unknown key \"numbers.even.start\""},
        {R"({"masks": {"boxes": [{"left": 1, "top": 1, "right": 1, "bottom": 1, "x": 0}]}})",
         "unknown key \"masks.boxes[0].x\""},
        {R"({"includeBlankPages": 1})", "\"includeBlankPages\" must be true or false"},
        {R"({"numbers": true})", "\"numbers\" must be an object"},
        {R"({"textStamp": {"text": 5}})", "\"textStamp.text\" must be a text"},
        {R"({"textStamp": {"size": 12}})", "\"textStamp.text\" is needed"},
        {R"({"textStamp": {"text": "a\u0000b"}})", "\"textStamp.text\" must not hold a NUL"},
        {R"({"textStamp": {"text": "T", "transparency": 150}})",
         "\"textStamp.transparency\" must be a whole number of percent from 0 to 100"},
        {R"({"textStamp": {"text": "T", "render": "glow"}})", "\"textStamp.render\""},
        {R"({"textStamp": {"text": "T", "fill": "red"}})", "\"textStamp.fill\" must be a colour"},
        {R"({"textStamp": {"text": "T", "tag": ""}})", "\"textStamp.tag\" must not be empty"},
        {R"({"imageStamp": {"layout": 3}})", "\"imageStamp.picture\" is needed"},
        {R"({"imageStamp": {"picture": "p.bmp", "layout": "sideways"}})",
         "\"imageStamp.layout\" must be 1 to 11 or a layout name"},
        {R"({"imageStamp": {"picture": "p.bmp", "layout": 12}})", "\"imageStamp.layout\""},
        {R"({"imageStamp": {"picture": "p.bmp", "layout": 2.5}})", "\"imageStamp.layout\""},
        {R"({"imageStamp": {"picture": "p.bmp", "opacity": 101}})", "\"imageStamp.opacity\""},
        {R"({"imageStamp": {"picture": "p.bmp", "key": "green"}})", "\"imageStamp.key\""},
        {R"({"headerFooter": {"header": {"size": 10.5}}})",
         "\"headerFooter.header.size\" must be a whole number of points"},
        {R"({"headerFooter": {"footer": []}})", "\"headerFooter.footer\" must be an object"},
        {R"({"numbers": {"pages": "0-2"}})", "\"numbers.pages\" must be \"FIRST-LAST\""},
        {R"({"numbers": {"pages": "3-2"}})", "\"numbers.pages\""},
        {R"({"numbers": {"select": "some"}})", "\"numbers.select\" must be \"odd\""},
        {R"({"numbers": {"position": "middle"}})", "\"numbers.position\""},
        {R"({"numbers": {"start": "one"}})", "\"numbers.start\" must be a whole number"},
        {R"({"remove": ["pageNumbers", "everything"]})", "\"remove[1]\" is not a stamp kind"},
        {R"({"remove": "pageNumbers"})", "\"remove\" must be a list"},
        {R"({"masks": {}})", "\"masks.boxes\" needs at least one box"},
        {R"({"masks": {"boxes": [{"left": 1, "top": 1, "right": 1}]}})",
         "\"masks.boxes[0].bottom\" is needed"},
        {R"({"masks": {"boxes": [3]}})", "\"masks.boxes[0]\" must be an object"},
        {R"({"stampOrder": "both"})", "\"stampOrder\" must be \"text-first\""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> fields;
        std::string problem;
        EXPECT_FALSE(qbcall::ComposeFields(c.json, "job.json", "doc.pdf", &fields, &problem))
            << c.json;
        // rfind with a start position of 0 can only match at the very beginning, so this is a
        // prefix test for "job.json: ".
        EXPECT_EQ(problem.rfind("job.json: ", 0), 0u) << problem;
        // Only a fragment of each message is compared, so a message may add more detail after it,
        // such as the full list of keys a job takes.
        EXPECT_NE(problem.find(c.says), std::string::npos) << c.json << "\n" << problem;
    }
}

} // namespace
