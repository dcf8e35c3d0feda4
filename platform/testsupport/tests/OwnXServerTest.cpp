// The X server of a test's own: servers started side by side, as the test
// programs of one run start them, get displays of their own that accept
// connections.

#include "platform/testsupport/OwnXServer.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>

namespace {

TEST(OwnXServerTest, ServersSideBySideHaveDisplaysOfTheirOwn) {
    if (!testsupport::xvfbInstalled()) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    testsupport::OwnXServer a;
    testsupport::OwnXServer b;
    ASSERT_FALSE(a.name().empty()) << "Xvfb did not start";
    ASSERT_FALSE(b.name().empty()) << "Xvfb did not start";
    EXPECT_NE(a.name(), b.name());
    for (const std::string& name : {a.name(), b.name()}) {
        ::Display* display = XOpenDisplay(name.c_str());
        ASSERT_NE(display, nullptr) << name;
        EXPECT_EQ(DisplayWidth(display, 0), 1280);
        EXPECT_EQ(DefaultDepth(display, 0), 24);
        XCloseDisplay(display);
    }
}

} // namespace
