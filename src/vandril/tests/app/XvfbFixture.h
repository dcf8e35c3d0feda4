#pragma once
// TEST FIXTURE: a test of a whole program on a virtual X server of its own
// (`x`). SetUp skips the test where Xvfb is not installed, fails it when the
// server did not start, and ignores X errors: windows are listed while the
// program starts, when a window found may be gone by the time it is asked
// about, and that request then fails (and is skipped) instead of ending the
// test. A fixture's own SetUp calls this one first and returns when
// IsSkipped() or HasFatalFailure().

#include "XvfbSupport.h"

#include <gtest/gtest.h>

namespace apptest {

class XvfbFixture : public testing::Test {
protected:
    void SetUp() override {
        if (!xvfbInstalled()) {
            GTEST_SKIP() << "Xvfb is not installed";
        }
        ASSERT_NE(x.display, nullptr) << "Xvfb did not start";
        XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    }

    VirtualDisplay x;
};

} // namespace apptest
