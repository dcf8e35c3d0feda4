#include "platform/debugout/DebugOutput.h"

#include <gtest/gtest.h>

TEST(DebugOutputTest, ReportsNoDebuggerAndWritesNothingWhenUntraced) {
    // The test runner does not trace its children, so nothing may reach stderr.
    ASSERT_FALSE(platform::isDebuggerAttached());
    testing::internal::CaptureStderr();
    platform::writeDebugOutput("hidden\r\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
