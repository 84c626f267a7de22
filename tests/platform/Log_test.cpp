/*
 * Checks that a ScopedLogCapture records lines whatever level is shown, that of nested captures
 * only the inner one gets a line, and that ParseLevel refuses unknown names.
 */
#include "platform/Log.h"

#include <gtest/gtest.h>

using namespace Platform;

TEST(Log, CaptureRecordsLinesBelowTheShownLevel) {
    LogLevel before = Log::GetLevel();
    Log::SetLevel(LogLevel::Error);
    ScopedLogCapture capture;
    Log::Warning("hidden but recorded");
    Log::Error("shown");
    // The level outlives this test, so it is put back before the ASSERT below, which can leave the
    // function early.
    Log::SetLevel(before);
    ASSERT_EQ(capture.Lines().size(), 2u);
    EXPECT_EQ(capture.Lines()[0].level, LogLevel::Warning);
    EXPECT_TRUE(capture.Contains("recorded"));
    EXPECT_EQ(capture.Count("shown"), 1u);
}

TEST(Log, NestedCaptureRestoresTheOuterOne) {
    ScopedLogCapture outer;
    {
        ScopedLogCapture inner;
        Log::Info("inner line");
        EXPECT_TRUE(inner.Contains("inner line"));
    }
    Log::Info("outer line");
    EXPECT_FALSE(outer.Contains("inner line"));
    EXPECT_TRUE(outer.Contains("outer line"));
}

TEST(Log, ParseLevelTakesOnlyKnownNames) {
    LogLevel l = LogLevel::Info;
    EXPECT_TRUE(Log::ParseLevel("debug", l));
    EXPECT_EQ(l, LogLevel::Debug);
    EXPECT_FALSE(Log::ParseLevel("verbose", l));
    // A refused name leaves the output as it was.
    EXPECT_EQ(l, LogLevel::Debug);
}
