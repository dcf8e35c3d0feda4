// The error dialog drawn through the real graphics plug-in on a real X server:
// the dialog is found in the screen read back from the X server, centred and
// as wide as its message needs, and a click on "Ok" through XTest removes it.
// A failing run leaves a screenshot beside the test log.

#include "ProbeOnDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kDialog = 0x1ACC1A; // the probe's dialog background (0.1, 0.8, 0.1)
constexpr uint32_t kButton = 0xCC1A1A; // its "Ok" button (0.8, 0.1, 0.1)

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool empty() const { return right < left; }
    int width() const { return right - left + 1; }
    int centreX() const { return (left + right) / 2; }
    int centreY() const { return (top + bottom) / 2; }
};

// The bounds of the window's pixels near `colour`, read back in one image.
Box findColour(::Display* display, ::Window window, int width, int height, uint32_t colour) {
    Box box;
    XImage* image = XGetImage(display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return box;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (apptest::coloursNear(uint32_t(XGetPixel(image, x, y)) & 0xFFFFFFu, colour)) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    XDestroyImage(image);
    return box;
}

// Reads the window back until `done` holds for the box of `colour` or 20 s pass.
template <typename Done>
Box waitForBox(::Display* display, ::Window window, uint32_t colour, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        const Box box = findColour(display, window, 1024, 768, colour);
        if (done(box) || std::chrono::steady_clock::now() > deadline) {
            return box;
        }
        // Polling another process's screen: nothing here to wait on.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TEST(ErrorDialogXvfbTest, DialogIsSeenAndOkRemovesIt) {
    if (!apptest::xvfbInstalled()) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    apptest::ProbeOnDisplay run;
    ASSERT_NO_FATAL_FAILURE(run.start(ERROR_DIALOG_PROBE_PATH));
    apptest::VirtualDisplay& x = run.x;
    const ::Window window = run.window;
    const auto& probe = run.probe;

    const Box dialog = waitForBox(x.display, window, kDialog, [](const Box& b) { return !b.empty(); });
    ASSERT_FALSE(dialog.empty()) << "no dialog on the screen";
    // Centred; 2 × 8 padding + 25 characters of 7 px + 2 wide, less its 1 px border.
    EXPECT_NEAR(dialog.centreX(), 512, 2);
    EXPECT_NEAR(dialog.width(), 16 + 175 + 2, 3);
    const Box ok = findColour(x.display, window, 1024, 768, kButton);
    ASSERT_FALSE(ok.empty()) << "no Ok button";
    EXPECT_NEAR(ok.width(), 75, 1);
    EXPECT_TRUE(ok.left > dialog.left && ok.right < dialog.right && ok.bottom < dialog.bottom);

    apptest::clickAt(x.display, window, ok.centreX(), ok.centreY());
    EXPECT_TRUE(probe->waitFor("probe: closed\n")) << probe->output;
    const Box gone = waitForBox(x.display, window, kDialog, [](const Box& b) { return b.empty(); });
    EXPECT_TRUE(gone.empty()) << "the dialog is still on the screen";

    kill(probe->pid, SIGTERM);
    EXPECT_EQ(probe->finish(), 0) << probe->output;
    if (HasFailure()) {
        x.saveScreenshot(fs::path(APP_SCRATCH_DIR).parent_path() / "ErrorDialogXvfbTest.failure.ppm");
    }
}

} // namespace
