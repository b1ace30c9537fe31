// "qbcall fonts OUT.txt" against a running host, in English and Japanese locales.
#include "host_session.h"

#include <gtest/gtest.h>

using qbe2e::HostSession;

namespace {

bool HasLine(const std::string& text, const std::string& name) {
    return text.find("\r\n" + name + "\r\n") != std::string::npos;
}

const std::string kStandardHead = "Courier\r\nCourier-Bold\r\nCourier-Oblique\r\n";

TEST(FontListE2E, EnglishHostListsFontNames) {
    HostSession host({"LC_ALL=en_US.utf8"});
    ASSERT_EQ(host.problem(), "");
    std::string out = host.file("fonts.txt");
    qbkit::ProcessResult r = host.Call({"fonts", out});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    std::string list = qbkit::ReadFile(out);
    EXPECT_EQ(list.rfind(kStandardHead, 0), 0u);
    EXPECT_TRUE(HasLine(list, "Times-BoldItalic"));
    if (HasLine(list, "LiberationSans")) {
        EXPECT_FALSE(HasLine(list, "Liberation Sans"));
    }

    // An output file that cannot be made fails with a text instead of passing silently.
    qbkit::ProcessResult bad = host.Call({"--json", "fonts", host.file("missing/dir/f.txt")});
    EXPECT_EQ(bad.status, 1) << bad.out;
    EXPECT_NE(bad.out.find("RET_NG"), std::string::npos) << bad.out;
}

TEST(FontListE2E, JapaneseHostsListLocalizedNamesInTheirCodePage) {
    struct {
        const char* locale;
        std::string gothic; // IPAゴシック in the host code page
    } cases[] = {
        {"LC_ALL=ja_JP.utf8", "IPA\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF"},
        {"LC_ALL=ja_JP.sjis", "IPA\x83\x53\x83\x56\x83\x62\x83\x4E"},
    };
    for (const auto& c : cases) {
        HostSession host({c.locale});
        ASSERT_EQ(host.problem(), "");
        std::string out = host.file("fonts.txt");
        qbkit::ProcessResult r = host.Call({"fonts", out});
        ASSERT_EQ(r.status, 0) << c.locale << r.err << r.out;
        std::string list = qbkit::ReadFile(out);
        EXPECT_EQ(list.rfind(kStandardHead, 0), 0u) << c.locale;
        if (list.find("IPA") == std::string::npos)
            GTEST_SKIP() << "IPA fonts are not installed";
        EXPECT_TRUE(HasLine(list, c.gothic)) << c.locale;
        EXPECT_FALSE(HasLine(list, "IPAGothic")) << c.locale;
        // The second call answers from the list already built: the same bytes.
        std::string again = host.file("again.txt");
        ASSERT_EQ(host.Call({"fonts", again}).status, 0);
        EXPECT_EQ(qbkit::ReadFile(again), list) << c.locale;
    }
}

} // namespace
