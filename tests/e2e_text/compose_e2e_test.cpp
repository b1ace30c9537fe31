// qbcall compose through qbhost: a job file's numbers and headers land on the pages its ranges
// and selections name, a later job removes them again, and a failing job leaves the file alone.
#include "host_session.h"
#include "stamp_checks.h"

#include <gtest/gtest.h>

namespace {

using qbe2e::HostSession;
using namespace stampcheck;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class ComposeE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(host_.problem(), "");
        MakePages(host_.file("doc.pdf"), {{0, ""}, {0, ""}, {0, ""}});
    }
    // qbcall compose doc.pdf --job job.json, both named relative to the session's folder.
    qbkit::ProcessResult Compose(const std::string& job) {
        qbkit::WriteFile(host_.file("job.json"), job);
        return host_.CallFrom(host_.file(""), {"compose", "doc.pdf", "--job", "job.json"});
    }
    HostSession host_{{"LC_ALL=en_US.utf8"}};
};

TEST_F(ComposeE2E, NumbersAndHeadersLandOnTheirPagesAndComeOffAgain) {
    auto r = Compose(R"({"numbers": {"pages": "2-", "start": 5, "prefix": "No. "},
                         "headerFooter": {"select": "odd", "header": {"left": "Minutes %d"}}})");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string pdf = host_.file("doc.pdf");
    // What pdftotext reads on each page; empty: no number, or no header.
    const std::string numbers[] = {"", "No. 5", "No. 6"},
                      headers[] = {"Minutes 1", "", "Minutes 3"};
    for (int i = 0; i < 3; ++i) {
        std::string text = PageText(pdf, i + 1);
        EXPECT_EQ(Has(text, "No. "), !numbers[i].empty()) << "page " << i + 1 << text;
        EXPECT_EQ(Has(text, "Minutes"), !headers[i].empty()) << "page " << i + 1 << text;
        EXPECT_TRUE(Has(text, numbers[i]) && Has(text, headers[i])) << "page " << i + 1 << text;
    }

    // A job of removals only: the page numbers go, the header stays.
    r = Compose(R"({"remove": ["pageNumbers"]})");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(Has(PageText(pdf, 3), "No. ")) << PageText(pdf, 3);
    EXPECT_TRUE(Has(PageText(pdf, 3), "Minutes 3")) << PageText(pdf, 3);
}

TEST_F(ComposeE2E, AFailingStepLeavesTheFileAsItWas) {
    const std::string pdf = host_.file("doc.pdf");
    const std::string before = qbkit::ReadFile(pdf);
    auto r = Compose(R"({"numbers": {"prefix": "No. "},
                         "imageStamp": {"picture": "missing.bmp", "layout": "centre"}})");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(Has(r.err, host_.file("missing.bmp"))) << r.err;
    EXPECT_EQ(qbkit::ReadFile(pdf), before);
}

} // namespace
