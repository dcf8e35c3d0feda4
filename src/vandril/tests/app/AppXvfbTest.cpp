// The probe program on a real X server: a virtual one (Xvfb) of the test's
// own, with input sent through the XTest extension. A failing run leaves a
// screenshot of the screen beside the test log.

#include "AppTestSupport.h"
#include "XvfbSupport.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <string>

namespace {

namespace fs = std::filesystem;
using apptest::VirtualDisplay;
using apptest::findMappedWindow;

TEST(AppXvfbTest, ProbeMapsItsWindowTakesInputAndQuitsOnTermination) {
    if (!apptest::xvfbInstalled()) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    keepDriversLoaded();
    VirtualDisplay x;
    ASSERT_NE(x.display, nullptr) << "Xvfb did not start";
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(x.display, &eventBase, &errorBase, &major, &minor));

    apptest::ScratchFolder scratch;
    const fs::path bin = scratch.path / "bin";
    fs::create_directories(bin);
    fs::create_hard_link(APP_PROBE_PATH, bin / "vandril_app_probe");
    apptest::installPlugin("zarn", bin, "libzarn.so");

    const auto probe = apptest::startOnDisplay({(bin / "vandril_app_probe").string(), "--deny-quits", "1"}, x.name,
                                               scratch.path / "config");
    ASSERT_GT(probe->pid, 0);
    // Under Xvfb the display reports no DPI: the scale falls back to 1.
    ASSERT_TRUE(probe->waitFor("probe: window 1024x768 scale 1.000000\n")) << probe->output;

    const ::Window window = findMappedWindow(x.display, 1024, 768);
    ASSERT_NE(window, 0u) << probe->output;
    XWindowAttributes attributes;
    XGetWindowAttributes(x.display, window, &attributes);
    // The pointer over the window gives it the keyboard (no window manager).
    XTestFakeMotionEvent(x.display, 0, attributes.x + 100, attributes.y + 100, CurrentTime);
    const KeyCode a = XKeysymToKeycode(x.display, XK_a);
    XTestFakeKeyEvent(x.display, a, True, CurrentTime);
    XFlush(x.display);
    EXPECT_TRUE(probe->waitFor("probe: key pressed 97\n")) << probe->output;
    XTestFakeKeyEvent(x.display, a, False, CurrentTime);
    XTestFakeButtonEvent(x.display, 3, True, CurrentTime);
    XTestFakeButtonEvent(x.display, 3, False, CurrentTime);
    XFlush(x.display);
    EXPECT_TRUE(probe->waitFor("probe: button pressed 1\n")) << probe->output;

    // A move by the X server is stored in the settings.
    XMoveWindow(x.display, window, 40, 30);
    XFlush(x.display);

    kill(probe->pid, SIGTERM);
    EXPECT_TRUE(probe->waitFor("probe: canQuit false\n")) << probe->output;
    kill(probe->pid, SIGTERM);
    EXPECT_TRUE(probe->waitFor("probe: canQuit true\n")) << probe->output;
    EXPECT_EQ(probe->finish(), 0) << probe->output;

    const std::string settings =
        apptest::readText(scratch.path / "config" / "VandrilTests" / "AppProbe" / "AppProbe.config");
    EXPECT_NE(settings.find("\"mainWindow\""), std::string::npos) << settings;

    if (HasFailure()) {
        x.saveScreenshot(fs::path(APP_SCRATCH_DIR).parent_path() / "AppXvfbTest.failure.ppm");
    }
}

} // namespace
