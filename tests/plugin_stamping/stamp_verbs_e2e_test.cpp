// qbcall mask and remove-stamps through a real qbhost with the built plug-in.
#include "host_session.h"

#include <gtest/gtest.h>

namespace {

using qbe2e::HostSession;

using qbkit::PageContents;

// Substring test used on page contents and process output.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(E2eStampVerbs, MaskThenRemoveByTag) {
    HostSession host;
    ASSERT_EQ(host.problem(), "");
    std::string pdf = host.file("doc.pdf");
    qbkit::MakePdf(pdf, 3);

    qbkit::ProcessResult r =
        host.Call({"mask", pdf, "2", "-1", "5:100,200,300,150", "1:0,792,50,742"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::string> pages = PageContents(pdf);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_FALSE(Has(pages[0], "korvqnmasktag1"));
    for (int i = 1; i < 3; ++i) {
        // Code 5 with 100,200,300,150 becomes "100 150 200 50 re": x 100, y 150, width 300 − 100 =
        // 200, height 200 − 150 = 50.
        EXPECT_TRUE(Has(pages[i], "/korvqnmasktag1_cb BMC\nq\n1 1 1 rg\n1 1 1 RG\n1 i\n100 150 "
                                  "200 50 re\nf\nQ\nEMC\n"))
            << pages[i];
        EXPECT_TRUE(Has(pages[i], "/korvqnmasktag1_lt BMC")) << pages[i];
    }

    // Removing by tag takes out only the cb masks; the lt mask of code 1 stays.
    r = host.Call({"remove-stamps", pdf, "korvqnmasktag1_cb"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    pages = PageContents(pdf);
    EXPECT_FALSE(Has(pages[1], "korvqnmasktag1_cb"));
    EXPECT_TRUE(Has(pages[1], "korvqnmasktag1_lt"));

    // Without a tag: the page numbers (there are none), the masks stay.
    r = host.Call({"remove-stamps", pdf});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Has(PageContents(pdf)[2], "korvqnmasktag1_lt"));
}

TEST(E2eStampVerbs, RefusedMasksLeaveTheFileAlone) {
    HostSession host;
    ASSERT_EQ(host.problem(), "");
    std::string pdf = host.file("doc.pdf");
    qbkit::MakePdf(pdf, 1);
    std::string before = qbkit::ReadFile(pdf);

    // Code 12 is refused with status 1; so is first 2 after last 1.
    qbkit::ProcessResult r = host.Call({"mask", pdf, "1", "1", "12:0,10,10,0"});
    EXPECT_EQ(r.status, 1) << r.out << r.err; // RET_NG with the host's text
    EXPECT_TRUE(Has(r.out, "RET_NG")) << r.out;
    r = host.Call({"mask", pdf, "2", "1", "5:0,10,10,0"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    // A missing value, a wrong separator, a non-number and a fifth value each give status 3, as
    // does a call with no mask.
    for (const char* bad : {"5:0,10,10", "5-0,10,10,0", "5:0,10,10,x", "5:0,10,10,0,1"}) {
        r = host.Call({"mask", pdf, "1", "1", bad});
        EXPECT_EQ(r.status, 3) << bad << r.err;
    }
    r = host.Call({"mask", pdf, "1", "1"});
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(qbkit::ReadFile(pdf) == before);
}

} // namespace
