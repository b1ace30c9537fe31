#include "platform/sinks.h"

#include <gtest/gtest.h>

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
