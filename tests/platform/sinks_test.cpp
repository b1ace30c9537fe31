/*
 * Tests the message-box and debug-output sinks. CaptureSinks records calls while it lives, nests,
 * and hands the sink back when it goes, after which message boxes go to stderr. The default debug
 * sink writes to stderr only when QB_DEBUG is set to neither empty nor "0", one "debug: " line per
 * call.
 */
#include "platform/sinks.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(Sinks, CaptureRecordsAndRestores) {
    {
        qb::CaptureSinks capture;
        qb::ShowMessageBox("TIFFLIB Error", "bad file", qb::MessageIcon::Exclamation);
        qb::OutputDebugString("end_progress_monitor\n");
        ASSERT_EQ(capture.messageBoxes().size(), 1u);
        EXPECT_EQ(capture.messageBoxes()[0].caption, "TIFFLIB Error");
        EXPECT_EQ(capture.messageBoxes()[0].text, "bad file");
        EXPECT_EQ(capture.messageBoxes()[0].icon, qb::MessageIcon::Exclamation);
        ASSERT_EQ(capture.debugLines().size(), 1u);
        EXPECT_EQ(capture.debugLines()[0], "end_progress_monitor\n");
        {
            // The inner capture takes the lines while it lives; once it ends, the outer one
            // receives them again.
            qb::CaptureSinks inner;
            qb::OutputDebugString("inner");
            EXPECT_EQ(inner.debugLines().size(), 1u);
        }
        qb::OutputDebugString("outer again");
        EXPECT_EQ(capture.debugLines().size(), 2u) << "nested capture handed the sink back";
    }
    // Back to the default sink: a box now goes to stderr, not to a dead capture.
    testing::internal::CaptureStderr();
    qb::ShowMessageBox("Title", "Text", qb::MessageIcon::Information);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Title: Text"), std::string::npos);
}

} // namespace

namespace {

// The default debugger sink: silent unless QB_DEBUG asks, then one line per call.
TEST(Sinks, DebugOutputNeedsQbDebugAndKeepsOneLinePerCall) {
    struct Case {
        const char* qbDebug; // null: unset
        std::vector<std::string> texts;
        std::string stderrText;
    };
    // Each text gives one line prefixed "debug: "; a trailing newline is not doubled and a leading
    // one is dropped, so "\n%25" gives "debug: %25".
    const Case cases[] = {
        {nullptr, {"end_progress_monitor\n", "\n%25"}, ""},
        {"", {"end_progress_monitor\n"}, ""},
        {"0", {"end_progress_monitor\n"}, ""},
        {"1",
         {"end_progress_monitor\n", "\n%25", "Font skipped for its encoding:", "Mincho", "H"},
         "debug: end_progress_monitor\ndebug: %25\ndebug: Font skipped for its encoding:\n"
         "debug: Mincho\ndebug: H\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qbDebug ? c.qbDebug : "unset");
        if (c.qbDebug)
            setenv("QB_DEBUG", c.qbDebug, 1);
        else
            unsetenv("QB_DEBUG");
        testing::internal::CaptureStderr();
        for (const std::string& text : c.texts)
            qb::OutputDebugString(text);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderrText);
    }
    // Leaves QB_DEBUG unset for later tests.
    unsetenv("QB_DEBUG");
}

} // namespace
