// Command 3000 in this process against the real host tables: each step as its single command
// does it, the order of the stamps, blank pages, removals, refusals that leave the file as it
// was, and the whole job against the single commands run one after another.
#include "bmp_fixtures.h"
#include "command_fixture.h"
#include "edit_fixtures.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

using qbkit::Count;
using qbtest::HandlerReply;
using qbtest::PageContentOf;
using qbtest::RunCommand;

// Command codes passed to RunCommand: the job itself, and the single commands whose results its
// steps are compared with.
constexpr int32_t kCompositeJob = 3000;
constexpr int32_t kDrawMasks = 2102, kNumberPages = 2068, kAddHeadersFooters = 2075;
constexpr int32_t kRemoveHeadersFooters = 2076, kStampText = 2070, kStampImage = 2071;
// Content of a page that holds the blank-page marker and nothing else; kLine is an ordinary
// drawing that the steps must leave in place.
const std::string kBlank = "/Korv_BP_WHITEPAGE BMC EMC";
const std::string kLine = "0 0 m 100 100 l S";

// A string as the content shows it: hexadecimal between angle brackets.
std::string Shown(const std::string& text) {
    // Each byte becomes two uppercase hex digits, high half first, so "A" becomes "<41> Tj".
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex = "<";
    for (unsigned char c : text)
        hex += {kDigits[c >> 4], kDigits[c & 15]};
    return hex + "> Tj";
}

// Scales a whole number by 65536, so Fixed(10) is "655360"; used below for sizes and margins.
std::string Fixed(int whole) {
    return std::to_string(whole * 65536);
}

// The 90 fields of a job that enables nothing, with fonts and texts a user would pick, then
// the masks. Fields are numbered from 1 as the job's table numbers them.
class Job {
public:
    // Every field starts as "0". Text fields are then emptied, a few fields are set to -1, and the
    // settings of each step are filled in, so a test only has to set the enable flags and what it
    // checks. Fields 7 and 14 start two blocks of seven fields that receive the same page-number
    // style.
    explicit Job(const std::string& pdf) : fields_(90, "0") {
        set(1, pdf);
        for (int text : {28, 31, 33, 35, 40, 42, 44, 50, 67})
            set(text, "");
        for (int last : {6, 25, 60, 71, 87})
            set(last, "-1");
        // Page numbers: bottom right, 10 mm in, 12 points, "- n -".
        for (int style : {7, 14}) {
            set(style, "9").set(style + 1, Fixed(10)).set(style + 2, Fixed(10));
            set(style + 3, Fixed(12)).set(style + 4, "Helvetica");
            set(style + 5, "- ").set(style + 6, " -");
        }
        set(4, "1");
        // Headers and footers: 10-point Helvetica, 15 mm margins, no texts yet.
        for (int band : {29, 38})
            set(band, "Helvetica").set(band + 1, Fixed(10)).set(band + 3, Fixed(15));
        set(36, Fixed(15)).set(37, Fixed(15)).set(45, Fixed(15)).set(46, Fixed(15));
        set(26, "1");
        // Text stamp: "DRAFT" across the page, red, half transparent.
        set(49, "DRAFT").set(51, Fixed(48)).set(52, "45").set(53, "255").set(55, "50");
        set(57, "Draft");
        // Picture stamp: layout 6, opaque.
        set(65, "6").set(66, "100").set(68, "Logo").set(63, "1");
    }
    // Field numbers count from 1, and at() throws std::out_of_range for 0 or for anything above
    // 90, so a mistyped field fails the test instead of writing elsewhere. Returns the job so
    // calls can be chained.
    Job& set(int field, const std::string& value) {
        fields_.at(static_cast<std::size_t>(field - 1)) = value;
        return *this;
    }
    const std::string& get(int field) const {
        return fields_.at(static_cast<std::size_t>(field - 1));
    }
    // Appends one mask's five values and keeps field 90 equal to the number of masks so far, so
    // after two calls it is "2". Setting field 90 afterwards overrides that count.
    Job& mask(int code, int left, int top, int right, int bottom) {
        for (int v : {code, left, top, right, bottom})
            masks_.push_back(std::to_string(v));
        return set(90, std::to_string(masks_.size() / 5));
    }
    // The block as sent; `extra` fields beyond the masks, for malformed blocks.
    std::vector<std::string> block(int extra = 0) const {
        // The masks follow the 90 fields, five strings each, and extra "0"s go after them; one
        // mask with extra 3 gives 90 + 5 + 3 = 98 strings.
        std::vector<std::string> all = fields_;
        all.insert(all.end(), masks_.begin(), masks_.end());
        all.resize(all.size() + static_cast<std::size_t>(extra), "0");
        return all;
    }
    // Fields first .. last, for the single commands that carry the same settings.
    std::vector<std::string> range(int first, int last) const {
        // Both ends are inclusive: range(4, 22) yields the 19 fields 4 through 22.
        return {fields_.begin() + first - 1, fields_.begin() + last};
    }
    const std::vector<std::string>& masks() const { return masks_; }

private:
    std::vector<std::string> fields_;
    std::vector<std::string> masks_;
};

class CompositeJob : public qbtest::PluginCommands {
protected:
    // Writes into the test's temporary directory, so a second call with the same name replaces the
    // first file.
    std::string Pdf(const std::vector<std::string>& pages, const char* name = "doc.pdf") {
        std::string file = dir.file(name);
        qbtest::MakeContentPdf(file, qbtest::ContentPdf{pages});
        return file;
    }
    std::string Picture() {
        std::string file = dir.file("logo.bmp");
        qbtest::WriteBmp(file, qbtest::BmpSpec{});
        return file;
    }
    static HandlerReply Run(const Job& job, int extra = 0) {
        return RunCommand(kCompositeJob, job.block(extra));
    }
    static std::vector<std::string> Contents(const std::string& pdf, int pages) {
        std::vector<std::string> all;
        for (int i = 0; i < pages; ++i)
            all.push_back(PageContentOf(pdf, i));
        return all;
    }
};

// A result of 1 with an empty text marks success; each page's content must match byte for byte,
// and qpdf must still accept the saved file.
TEST_F(CompositeJob, AJobThatEnablesNothingSavesTheFileWithItsPagesUnchanged) {
    std::string pdf = Pdf({kLine, "BT ET"});
    auto before = Contents(pdf, 2);
    auto reply = Run(Job(pdf));
    ASSERT_EQ(reply.result, 1) << reply.text();
    EXPECT_EQ(reply.text(), "");
    EXPECT_EQ(Contents(pdf, 2), before);
    EXPECT_EQ(qbtest::QpdfCheck(pdf), 0);
}

TEST_F(CompositeJob, PageNumbersStartAtTheFirstNumberOnTheFirstPageOfTheirRange) {
    std::string pdf = Pdf({kLine, kLine, kLine, kLine, kLine});
    // Field 4 is the first number, and field 5 set to 2 starts numbering at page index 2. Pages 0
    // and 1 therefore stay bare, while page 2 shows "- 5 -", page 3 "- 6 -" and page 4 "- 7 -".
    auto reply = Run(Job(pdf).set(3, "1").set(4, "5").set(5, "2"));
    ASSERT_EQ(reply.result, 1) << reply.text();
    auto pages = Contents(pdf, 5);
    for (int i : {0, 1})
        EXPECT_EQ(pages[i], kLine) << "page " << i;
    for (int i : {2, 3, 4}) {
        EXPECT_EQ(Count(pages[i], "/Korv_pagenum BMC"), 1u) << pages[i];
        EXPECT_NE(pages[i].find(Shown("- " + std::to_string(i + 3) + " -")), std::string::npos)
            << pages[i];
    }
}

TEST_F(CompositeJob, HeaderTextsAreFormatsForTheIndexPlusTheOffset) {
    std::string pdf = Pdf({kLine, kLine});
    Job job(pdf);
    // Field 26 is added to the page index, so page 0 shows "Page 10" and page 1 "Page 11". A text
    // with a lone % and no %d must appear unchanged.
    job.set(23, "1").set(26, "10").set(31, "Page %d").set(33, "Plain 100%").set(42, "end");
    auto reply = Run(job);
    ASSERT_EQ(reply.result, 1) << reply.text();
    auto pages = Contents(pdf, 2);
    for (int i : {0, 1}) {
        EXPECT_NE(pages[i].find(Shown("Page " + std::to_string(10 + i))), std::string::npos)
            << pages[i];
        EXPECT_NE(pages[i].find(Shown("Plain 100%")), std::string::npos) << pages[i];
        EXPECT_NE(pages[i].find(Shown("end")), std::string::npos) << pages[i];
        EXPECT_EQ(Count(pages[i], "/Korv_Hd_Right"), 0u); // no text, no sequence
    }
}

TEST_F(CompositeJob, RemovalFlagsTakeOffHeadersAndFootersAsTheSingleRemovalDoes) {
    std::string pdf = Pdf({kLine, kLine, kLine});
    Job stamp(pdf);
    stamp.set(23, "1").set(31, "L").set(33, "C").set(35, "R").set(40, "l").set(42, "c");
    stamp.set(44, "r").set(3, "1");
    ASSERT_EQ(Run(stamp).result, 1);
    // The stamped file is copied so the job and the single removal command start from the same
    // bytes.
    std::string copy = dir.file("copy.pdf");
    qbkit::WriteFile(copy, qbkit::ReadFile(pdf));

    Job remove(pdf);
    for (int flag = 74; flag <= 79; ++flag)
        remove.set(flag, "1");
    ASSERT_EQ(Run(remove).result, 1);
    // The six leading "1"s of the single command mirror the job's flags 74 to 79.
    ASSERT_EQ(
        RunCommand(kRemoveHeadersFooters, {copy, "1", "1", "1", "1", "1", "1", "0", "-1", "0"})
            .result,
        1);
    auto pages = Contents(pdf, 3);
    EXPECT_EQ(pages, Contents(copy, 3));
    for (const std::string& page : pages) {
        EXPECT_EQ(Count(page, "/Korv_Hd_"), 0u) << page;
        EXPECT_EQ(Count(page, "/Korv_Ft_"), 0u) << page;
        EXPECT_EQ(Count(page, "/Korv_pagenum BMC"), 1u) << page; // not listed, kept
    }
}

TEST_F(CompositeJob, BlankPagesLoseListedStampsButGetNoNewOnesUnlessIncluded) {
    // The middle page is already blank and already carries a page number.
    const std::string stamped = kBlank + "\n/Korv_pagenum BMC BT ET EMC";
    std::string pdf = Pdf({kLine, stamped, kLine});
    Job job(pdf);
    job.set(73, "1").set(85, "1").mask(5, 100, 200, 300, 150).set(3, "1");
    job.set(21, "1"); // the page-number step itself would number blank pages
    ASSERT_EQ(Run(job).result, 1);
    // After the run the blank page keeps only its marker: its old page number is gone, and neither
    // the mask nor a new number is added. Pages 0 and 2 each get one of both.
    auto pages = Contents(pdf, 3);
    EXPECT_EQ(pages[1], "/Korv_BP_WHITEPAGE BMC\nEMC\n"); // the page number went, nothing came
    for (int i : {0, 2}) {
        EXPECT_EQ(Count(pages[i], "/korvqnmasktag1_cb BMC"), 1u) << pages[i];
        EXPECT_EQ(Count(pages[i], "/Korv_pagenum BMC"), 1u) << pages[i];
    }
    ASSERT_EQ(Run(job.set(2, "1")).result, 1); // now blank pages take part
    EXPECT_EQ(Count(PageContentOf(pdf, 1), "/korvqnmasktag1_cb BMC"), 1u);
    EXPECT_EQ(Count(PageContentOf(pdf, 1), "/Korv_pagenum BMC"), 1u);
}

TEST_F(CompositeJob, LayerValuesDecideWhetherTextOrPictureIsDrawnFirst) {
    // textFirst is the expected drawing order for each triple of fields 82, 83 and 84; field 82
    // alone decides whether both stamps go behind the content.
    struct Case {
        const char* layers[3];
        bool textFirst;
    } cases[] = {
        {{"0", "0", "0"}, true},
        {{"0", "0", "1"}, false},
        {{"1", "1", "1"}, true},
        {{"0", "1", "0"}, false},
    };
    std::string picture = Picture();
    for (const Case& c : cases) {
        std::string pdf = Pdf({kLine});
        Job job(pdf);
        job.set(48, "1").set(62, "1").set(67, picture);
        job.set(82, c.layers[0]).set(83, c.layers[1]).set(84, c.layers[2]);
        auto reply = Run(job);
        ASSERT_EQ(reply.result, 1) << reply.text();
        std::string page = PageContentOf(pdf, 0);
        // Each stamp is found by the resource name its field gives, followed by a space so that
        // longer names do not match.
        auto text = page.find("/Draft "), image = page.find("/Logo ");
        ASSERT_NE(text, std::string::npos) << page;
        ASSERT_NE(image, std::string::npos) << page;
        bool behind = std::string(c.layers[0]) == "1";
        if (!behind) // both on top: the one drawn later comes later
            EXPECT_EQ(text < image, c.textFirst) << c.layers[2] << "\n" << page;
        else // both behind: each goes before everything, so the one drawn later comes first
            EXPECT_EQ(text > image, c.textFirst) << page;
    }
}

// Each case starts from a job that would already change page 1, then adds one fault. The reply
// must be 0 and must name the cause where one is listed, and the file must keep every byte even
// though an earlier step had work to do.
TEST_F(CompositeJob, FailuresAnswerWithWhyAndLeaveTheFileAsItWas) {
    std::string picture = Picture();
    struct Case {
        const char* name;
        std::function<void(Job&)> setUp;
        int extraFields;
        std::string replyHas; // "" for an empty reply
    } cases[] = {
        {"missing picture on page 2",
         [&](Job& j) { j.set(62, "1").set(67, dir.file("gone.bmp")).set(70, "1"); }, 0, "gone.bmp"},
        {"unknown page-number font", [](Job& j) { j.set(3, "1").set(18, "NoSuchFontAtAll"); }, 0,
         ""},
        {"relative picture path", [](Job& j) { j.set(62, "1").set(67, "logo.bmp"); }, 0,
         "absolute"},
        {"more masks counted than sent",
         [](Job& j) { j.set(85, "1").mask(5, 1, 2, 3, 4).set(90, "2"); }, 0, "counts"},
        {"fields beyond the masks", [](Job& j) { j.set(85, "1").mask(5, 1, 2, 3, 4); }, 3,
         "counts"},
        {"mask code without a tag", [](Job& j) { j.set(85, "1").mask(0, 1, 2, 3, 4); }, 0,
         "position code"},
        {"mask step without masks", [](Job& j) { j.set(85, "1").set(3, "1"); }, 0, "no masks"},
    };
    for (const Case& c : cases) {
        std::string pdf = Pdf({kLine, kLine, kLine});
        const std::string before = qbkit::ReadFile(pdf);
        Job job(pdf);
        // Field 90 is set after the mask in one case, so the count no longer matches the five
        // values sent.
        job.set(3, "1"); // a step that would change page 1 before the failure
        c.setUp(job);
        auto reply = Run(job, c.extraFields);
        EXPECT_EQ(reply.result, 0) << c.name;
        if (c.replyHas.empty())
            EXPECT_EQ(reply.text(), "") << c.name;
        else
            EXPECT_NE(reply.text().find(c.replyHas), std::string::npos)
                << c.name << ": " << reply.text();
        EXPECT_EQ(qbkit::ReadFile(pdf), before) << c.name;
    }
}

// A missing input must fail with a non-empty text rather than succeed with nothing to do.
TEST_F(CompositeJob, AFileThatCannotBeOpenedAnswersWithTheHostsText) {
    auto reply = Run(Job(dir.file("missing.pdf")));
    EXPECT_EQ(reply.result, 0);
    EXPECT_NE(reply.text(), "");
}

// The job against 2102, 2068, 2075, 2070 and 2071 run one after another on a copy.
TEST_F(CompositeJob, EqualsTheSingleCommandsRunInTheJobsOrder) {
    std::string picture = Picture();
    std::string pdf = Pdf({kLine, "BT ET", kLine, kLine});
    std::string singles = dir.file("singles.pdf");
    // singles starts as a byte copy of the input, taken before the job rewrites pdf.
    qbkit::WriteFile(singles, qbkit::ReadFile(pdf));

    Job job(pdf);
    // Two masks are added, so field 90 becomes 2.
    job.set(85, "1").set(86, "1").set(89, "1").mask(5, 100, 200, 300, 150).mask(1, 0, 50, 50, 0);
    job.set(3, "1").set(4, "3").set(22, "1");                           // numbers on odd pages
    job.set(23, "1").set(33, "Page %d").set(42, "Footer").set(25, "2"); // headers to index 2
    job.set(48, "1").set(61, "2");                                      // text on even pages
    job.set(62, "1").set(67, picture).set(70, "1").set(71, "2").set(84, "1"); // picture first
    auto reply = Run(job);
    ASSERT_EQ(reply.result, 1) << reply.text();

    // The single commands take the same settings in their own argument order, so each list is
    // built from job fields. Masks take 86, 87, a 0, the count and then the masks. Numbers take 4
    // to 22, and headers take 24, 25, 27, 26, then 29 to 46, 68 and 47. Text takes 49 to 57 then
    // 59, 60, 61, 58 and 82, and the picture takes 63 to 68 then 70, 71, 72, 69 and 83.
    std::vector<std::string> masks{singles, job.get(86), job.get(87), "0", job.get(90)};
    masks.insert(masks.end(), job.masks().begin(), job.masks().end());
    std::vector<std::string> numbers{singles};
    for (const auto& f : job.range(4, 22))
        numbers.push_back(f);
    std::vector<std::string> headers{singles, job.get(24), job.get(25), job.get(27), job.get(26)};
    for (const auto& f : job.range(29, 46))
        headers.push_back(f);
    headers.push_back("68"); // header centre and footer centre: both formats
    headers.push_back(job.get(47));
    std::vector<std::string> text{singles};
    for (const auto& f : job.range(49, 57))
        text.push_back(f);
    for (int f : {59, 60, 61, 58, 82})
        text.push_back(job.get(f));
    std::vector<std::string> image{singles};
    for (const auto& f : job.range(63, 68))
        image.push_back(f);
    for (int f : {70, 71, 72, 69, 83})
        image.push_back(job.get(f));

    // The picture runs before the text, matching field 84 set to 1 in the job.
    for (auto [command, args] : {std::pair{kDrawMasks, masks},
                                 {kNumberPages, numbers},
                                 {kAddHeadersFooters, headers},
                                 {kStampImage, image},
                                 {kStampText, text}}) {
        auto single = RunCommand(command, args);
        ASSERT_EQ(single.result, 1) << command << ": " << single.text();
    }
    auto pages = Contents(pdf, 4);
    // Content, resources and a 36 dpi render must all match, page for page.
    EXPECT_EQ(pages, Contents(singles, 4));
    // Each step reached the pages it names, and only those.
    const std::pair<const char*, std::vector<int>> reached[] = {
        {"/korvqnmasktag1_cb BMC", {1, 2, 3}},
        {"/Korv_pagenum BMC", {0, 2}},
        {"/Korv_Hd_Center BMC", {0, 1, 2}},
        {"/Draft ", {1, 3}},
        {"/Logo ", {1, 2}},
    };
    // Each tag must appear exactly once on the listed pages and not at all on the others.
    for (const auto& [tag, on] : reached)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Count(pages[i], tag), std::count(on.begin(), on.end(), i) ? 1u : 0u)
                << tag << " on page " << i;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(qbtest::PageResourcesOf(pdf, i), qbtest::PageResourcesOf(singles, i)) << i;
        EXPECT_EQ(qbtest::RenderPage(pdf, i, 36), qbtest::RenderPage(singles, i, 36)) << i;
    }
}

} // namespace
