// The viewer as a whole program on a virtual X server of the test's own, on
// the Direct3D 11 plug-in: the file named on the command line is shown fitted
// into the image area, the header panels fill the information panel when
// their sections are open, Ctrl+= then Ctrl+- return to the same zoom, and a
// missing file leaves the program running. Pixels
// are read back from the window with XGetImage; a failing run leaves a
// screenshot beside the test log.

#include "fennoth/dds/DDSWriter.h"
#include "fennoth/tests/TestTextures.h"
#include "hostimg/Sampler.h"
#include "vandril/image/ImageLoader.h"
#include "vandril/tests/app/AppTestSupport.h"
#include "vandril/tests/app/XvfbFixture.h"
#include "vandril/tests/app/DisplayLoss.h"
#include "vandril/tests/app/XvfbSupport.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <ImfRgbaFile.h>
#include <ImfStandardAttributes.h>
#include <ImfStringAttribute.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <png.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <array>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using apptest::VirtualDisplay;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

class FennothXvfbTest : public apptest::XvfbFixture {
protected:
    void SetUp() override {
        apptest::XvfbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // A 1280 x 720 window, as the settings of an earlier run would give it.
        const fs::path settings = scratch.path / "config" / "Oskeld" / "fennoth";
        fs::create_directories(settings);
        std::ofstream(settings / "fennoth.config") << R"({"mainWindow": {"width": 1280, "height": 720}})";
    }
    // Saves the program's window (the screen when it has none) beside the
    // test log when the test has failed by the time it goes out of scope;
    // made after the program, so it sees its window.
    struct ScreenshotOnFailure {
        VirtualDisplay& x;
        ~ScreenshotOnFailure() {
            if (testing::Test::HasFailure() && x.display != nullptr) {
                x.saveScreenshot(fs::path(FENNOTH_TEST_LOG_DIR) /
                                     (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
                                      ".failure.ppm"),
                                 apptest::findMappedWindow(x.display, kWidth, kHeight));
            }
        }
    };

    // Saves `frame`, a picture of the whole window, beside the test log.
    static void saveFrame(const std::vector<uint32_t>& frame) {
        apptest::savePpm(fs::path(FENNOTH_TEST_LOG_DIR) /
                             (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
                              ".checked.ppm"),
                         frame, kWidth);
    }

    // The program itself checks no leaks here: at exit it unloads the
    // graphics plug-in and with it Mesa, whose remaining allocations are then
    // reported without symbols (beside SDL's D-Bus and OpenSSL's buffers).
    // The viewer's code is leak-checked by its unit tests.
    // With `openSections` the test build's viewer runs instead, the header
    // sections that start closed opened at once.
    std::unique_ptr<apptest::Child> start(const std::string& file, bool openSections = false) {
        const char* current = std::getenv("ASAN_OPTIONS");
        const std::string saved = current != nullptr ? current : "";
        setenv("ASAN_OPTIONS", (saved.empty() ? std::string("detect_leaks=0") : saved + ":detect_leaks=0").c_str(), 1);
        if (openSections) {
            setenv("FENNOTH_OPEN_SECTIONS", "1", 1);
        }
        auto child = apptest::startOnDisplay({openSections ? FENNOTH_SCRIPTED_PATH : FENNOTH_PATH, "-g", "zarn", file},
                                             x.name, scratch.path / "config");
        unsetenv("FENNOTH_OPEN_SECTIONS");
        if (saved.empty()) {
            unsetenv("ASAN_OPTIONS");
        } else {
            setenv("ASAN_OPTIONS", saved.c_str(), 1);
        }
        return child;
    }

    // Waits until the program's window is mapped; 0 when it never is.
    ::Window waitForWindow() {
        ::Window window = 0;
        apptest::waitUntil([&] { return (window = apptest::findMappedWindow(x.display, kWidth, kHeight)) != 0; });
        return window;
    }

    void expectShown(const std::string& file, const std::array<uint32_t, 16>& colours);
    std::optional<uint32_t> centreMismatch(const fs::path& file, uint32_t colour);
    void expectOpenHeaders(const fs::path& file, uint32_t colour, const std::function<void(::Window)>& more = {});

    // Waits until the centre of the image area shows `colour` and the
    // document window is drawn; false when it never does.
    bool waitForImage(::Window window, uint32_t colour) {
        return apptest::waitUntil([&] {
            return apptest::coloursNear(apptest::readPixel(x.display, window, kWidth / 2 - 4, kHeight / 2 - 4), colour) &&
                   apptest::coloursNear(apptest::readPixel(x.display, window, 262, kHeight / 2), 0xB3B3B3);
        });
    }
    // Light pixels (text) in the information panel's rows from y0 to y1.
    int textPixels(::Window window, int y0, int y1) {
        const std::vector<uint32_t> pixels = apptest::readPixels(x.display, window, 0, y0, 240, y1 - y0);
        return int(std::ranges::count_if(pixels, [](uint32_t p) {
            return (p & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0xC0 && ((p >> 16) & 0xFF) > 0xC0;
        }));
    }
    // Ctrl and `key` pressed together through XTest, held across frames
    // (at least `holdMs`) and released, with the pointer over the image area.
    void pressCtrl(::Window window, KeySym key, int holdMs = 100) {
        XWindowAttributes attributes;
        XGetWindowAttributes(x.display, window, &attributes);
        XTestFakeMotionEvent(x.display, 0, attributes.x + kWidth / 2, attributes.y + kHeight / 2, CurrentTime);
        const KeyCode ctrl = XKeysymToKeycode(x.display, XK_Control_L);
        const KeyCode code = XKeysymToKeycode(x.display, key);
        XTestFakeKeyEvent(x.display, ctrl, True, CurrentTime);
        XTestFakeKeyEvent(x.display, code, True, CurrentTime);
        XFlush(x.display);
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
        XTestFakeKeyEvent(x.display, code, False, CurrentTime);
        XTestFakeKeyEvent(x.display, ctrl, False, CurrentTime);
        XFlush(x.display);
    }

    // The width of the 16-texel block left of the image area's centre (the
    // image's centre stays put while it zooms). The row is read in one
    // request, so all of it comes from one frame: read pixel by pixel, a
    // frame drawn during the walk would give a width between two zooms.
    int blockWidth(::Window window, uint32_t colour) {
        constexpr int kLeft = 251;
        const int right = kWidth / 2 - 4;
        const std::vector<uint32_t> row = apptest::readPixels(x.display, window, kLeft, kHeight / 2 - 4, right - kLeft + 1, 1);
        int left = right;
        while (left > kLeft && size_t(left - kLeft) < row.size() &&
               apptest::coloursNear(row[size_t(left - 1 - kLeft)], colour)) {
            --left;
        }
        return kWidth / 2 - left;
    }
    // Ctrl+= then Ctrl+- on the fitted 64 x 64 image of rgbaDx10Dds: the
    // first zooms in one step, the second gives the fitted image back. Each
    // press is one step, so the first frame that shows a change shows all of
    // it. `holdMs` is how long the keys are held.
    void expectOneZoomStepPerPress(::Window window, int holdMs = 100) {
        // Fitted, the 680-pixel high image area shows 64 texels: 16 texels are 170 pixels.
        const auto waitForWidth = [&](auto done) {
            int width = 0;
            apptest::waitUntil([&] { return done(width = blockWidth(window, 0x00FFFF)); }, std::chrono::seconds(10));
            return width;
        };
        const int fitted = waitForWidth([](int width) { return std::abs(width - 170) <= 2; });
        ASSERT_NEAR(fitted, 170, 2) << "not fitted";
        pressCtrl(window, XK_equal, holdMs);
        const int zoomed = waitForWidth([&](int width) { return width > fitted; });
        EXPECT_GT(zoomed, fitted);
        pressCtrl(window, XK_minus);
        const int back = waitForWidth([&](int width) { return width < zoomed; });
        EXPECT_NEAR(back, fitted, 1) << "fitted " << fitted << ", zoomed " << zoomed;
    }

    apptest::ScratchFolder scratch;
};


// Stores `v` little-endian at byte `at` of `bytes`.
void put32(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
    }
}

// The 128 bytes that start a 64 x 64 DDS file whose pixel format is the FourCC `fourCC`.
std::string ddsHeader(uint32_t flags, uint32_t pitchOrLinearSize, uint32_t mips, const char* fourCC, uint32_t caps) {
    std::string bytes(128, '\0');
    bytes.replace(0, 4, "DDS ");
    put32(bytes, 4, 124);
    put32(bytes, 8, flags);
    put32(bytes, 12, 64);
    put32(bytes, 16, 64);
    put32(bytes, 20, pitchOrLinearSize);
    put32(bytes, 28, mips);
    put32(bytes, 76, 32);
    put32(bytes, 80, 0x4); // a FourCC
    bytes.replace(84, 4, fourCC);
    put32(bytes, 108, caps);
    return bytes;
}

// A 64 x 64 BC1 DDS with its seven mips: each 16 x 16 block of mip 0 is one
// of eight pure colours (exact in RGB565); the smaller mips are grey.
std::string bc1Dds() {
    constexpr std::array<uint16_t, 8> k565{0xF800, 0x07E0, 0x001F, 0xFFE0, 0xF81F, 0x07FF, 0xFFFF, 0x0000};
    // Caps, height, width, format, mips, linear size; texture, complex, mipmap.
    std::string bytes = ddsHeader(0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000, 64 * 64 / 2, 7, "DXT1",
                                  0x1000 | 0x8 | 0x400000);
    for (int size = 64; size >= 1; size /= 2) {
        const int blocks = std::max(1, size / 4);
        for (int by = 0; by < blocks; ++by) {
            for (int bx = 0; bx < blocks; ++bx) {
                const uint16_t colour = size == 64 ? k565[size_t((by / 4) * 4 + bx / 4) % 8] : uint16_t(0x8410);
                const char block[8] = {char(colour & 0xFF), char(colour >> 8), char(colour & 0xFF), char(colour >> 8),
                                       0, 0, 0, 0};
                bytes.append(block, 8);
            }
        }
    }
    return bytes;
}

// A 64 x 64 RGBA half OpenEXR file of 16 x 16 blocks of one value each.
void writeBlocksExr(const fs::path& file, const std::array<Imf::Rgba, 16>& values) {
    std::vector<Imf::Rgba> pixels(64 * 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            pixels[size_t(y * 64 + x)] = values[size_t((y / 16) * 4 + x / 16)];
        }
    }
    Imf::RgbaOutputFile out(file.c_str(), 64, 64, Imf::WRITE_RGBA);
    out.setFrameBuffer(pixels.data(), 1, 64);
    out.writePixels(64);
}

// A 64 x 64 R8G8B8A8_UNORM DDS with a DX10 header, in 16 x 16 blocks of
// the colours of bc1Dds.
std::string rgbaDx10Dds() {
    constexpr std::array<uint32_t, 8> kColours{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                                               0xFF00FF, 0x00FFFF, 0xFFFFFF, 0x000000};
    // Caps, height, width, pitch, format; a texture. Then the DX10 header:
    // R8G8B8A8_UNORM, a 2D texture of one element.
    std::string bytes = ddsHeader(0x1 | 0x2 | 0x4 | 0x8 | 0x1000, 64 * 4, 0, "DX10", 0x1000);
    bytes.resize(148, '\0');
    put32(bytes, 128, 28);
    put32(bytes, 132, 3);
    put32(bytes, 140, 1);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const uint32_t c = kColours[size_t((y / 16) * 4 + x / 16) % 8];
            const char texel[4] = {char(c >> 16), char((c >> 8) & 0xFF), char(c & 0xFF), char(0xFF)};
            bytes.append(texel, 4);
        }
    }
    return bytes;
}

// A 64 x 64 OpenEXR file with the views left and right: R, G, B (left, the
// default view, shown first) hold (1, 0, 0.5), right.R, right.G and right.B
// (0, 1, 0), and a comments attribute.
void writeLayeredExr(const fs::path& file) {
    Imf::Header header(64, 64);
    const char* names[] = {"R", "G", "B", "right.R", "right.G", "right.B"};
    const float values[] = {1.0f, 0.0f, 0.5f, 0.0f, 1.0f, 0.0f};
    for (const char* name : names) {
        header.channels().insert(name, Imf::Channel(Imf::FLOAT));
    }
    Imf::addMultiView(header, {"left", "right"});
    header.insert("comments", Imf::StringAttribute("written by the viewer's display test"));
    std::vector<std::vector<float>> planes;
    Imf::FrameBuffer buffer;
    for (size_t i = 0; i < std::size(names); ++i) {
        planes.emplace_back(64 * 64, values[i]);
        buffer.insert(names[i], Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(planes.back().data()), sizeof(float),
                                           64 * sizeof(float)));
    }
    Imf::OutputFile out(file.c_str(), header);
    out.setFrameBuffer(buffer);
    out.writePixels(64);
}

// Starts the viewer with `file` and checks that the image is fitted into
// the image area with each block's colour well inside it (`colours` by block,
// row by row; 0xFFFFFFFF for a transparent block, which shows the
// checkerboard), the image area's grey beside it and the bars and panels.
void FennothXvfbTest::expectShown(const std::string& file, const std::array<uint32_t, 16>& colours) {
    const auto viewer = start(file);
    ScreenshotOnFailure screenshot{x};
    ASSERT_GT(viewer->pid, 0);
    const ::Window window = waitForWindow();
    ASSERT_NE(window, 0u) << viewer->output;

    // The panels are symmetric (250 px each side, a bar above and below), so
    // the fitted image is centred on the window; the image area's height
    // (720 less the two bars) limits the fit.
    const int centreX = kWidth / 2;
    const int centreY = kHeight / 2;
    // Everything below is checked on one picture of the window, the first
    // that shows the image: the first frame that shows it must show it right.
    std::vector<uint32_t> frame;
    const auto at = [&](int px, int py) { return frame[size_t(py * kWidth + px)]; };
    const bool shown = apptest::waitUntil([&] {
        frame = apptest::readPixels(x.display, window, 0, 0, kWidth, kHeight);
        return frame.size() == size_t(kWidth * kHeight) &&
               apptest::coloursNear(at(kWidth / 2 - 4, kHeight / 2 - 4), colours[5]) &&
               apptest::coloursNear(at(262, kHeight / 2), 0xB3B3B3);
    });
    ASSERT_TRUE(shown) << viewer->output;
    // The image's side: from the centre leftwards to the image area's grey (0.7).
    int left = centreX;
    while (left > 0 && !apptest::coloursNear(at(left - 1, centreY - 4), 0xB3B3B3)) {
        --left;
    }
    const int side = 2 * (centreX - left);
    EXPECT_GT(side, 500) << "the image is not fitted";
    EXPECT_LT(side, kHeight);
    // The centre of block `index` (0 .. 3) along an axis, from the image's centre.
    const auto blockCentre = [&](int index) { return (index - 2) * side / 4 + side / 8; };
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            const int px = centreX + blockCentre(column);
            const int py = centreY + blockCentre(row);
            const uint32_t expected = colours[size_t(row * 4 + column)];
            if (expected != 0xFFFFFFFFu) {
                EXPECT_TRUE(apptest::coloursNear(at(px, py), expected))
                    << "block " << column << ", " << row << " at " << px << ", " << py << ": " << std::hex << at(px, py);
                continue;
            }
            // The 32-pixel checkerboard (greys 0.9 and 0.6) shows through.
            std::array<int, 2> greys{};
            std::ostringstream read;
            for (int d = -32; d <= 32; d += 8) {
                const uint32_t pixel = at(px + d, py);
                read << ' ' << std::hex << pixel;
                greys[0] += apptest::coloursNear(pixel, 0xE6E6E6);
                greys[1] += apptest::coloursNear(pixel, 0x999999);
            }
            EXPECT_GT(greys[0], 0) << "block " << column << ", " << row << " reads" << read.str();
            EXPECT_GT(greys[1], 0) << "block " << column << ", " << row << " reads" << read.str();
        }
    }
    EXPECT_TRUE(apptest::coloursNear(at(centreX - side / 2 - 8, centreY), 0xB3B3B3));
    EXPECT_TRUE(apptest::coloursNear(at(100, kHeight - 3), 0x333333));
    // Below the information panel's rows (basic info, formats, the closed DDS headers).
    EXPECT_TRUE(apptest::coloursNear(at(100, kHeight - 60), 0x333333));
    if (HasFailure()) {
        // The picture checked, beside the test log.
        saveFrame(frame);
    }

    kill(viewer->pid, SIGTERM);
    EXPECT_EQ(viewer->finish(), 0) << viewer->output;
}

TEST_F(FennothXvfbTest, ShowsAPngFittedIntoTheImageArea) {
    // The PNG's texels are sRGB; the window shows the values stored, (128,
    // 64, 32) and (32, 128, 200) as they are. The last block is transparent.
    expectShown(FENNOTH_DATA_DIR "/blocks16.png",
                {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x804020, 0x2080C8,
                 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x804020, 0xFFFFFFFF});
}

TEST_F(FennothXvfbTest, ShowsABc1DdsWithMips) {
    const fs::path file = scratch.path / "blocks.dds";
    std::ofstream(file, std::ios::binary) << bc1Dds();
    expectShown(file.string(), {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0xFFFFFF, 0x000000,
                                0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0xFFFFFF, 0x000000});
}

TEST_F(FennothXvfbTest, ShowsAnRgbaHalfExrClampedToTheDisplayRange) {
    const fs::path file = scratch.path / "blocks.exr";
    std::array<Imf::Rgba, 16> values;
    std::array<uint32_t, 16> colours;
    for (size_t i = 0; i < 16; ++i) {
        // 0, 0.25 ... 3.75 in red, the reverse in green, blue 0.5; alpha 1.
        const float r = 0.25f * float(i);
        const float g = 0.25f * float(15 - i);
        values[i] = Imf::Rgba(r, g, 0.5f, 1.0f);
        const auto byte = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
        colours[i] = byte(r) << 16 | byte(g) << 8 | byte(0.5f);
    }
    writeBlocksExr(file, values);
    expectShown(file.string(), colours);
}

// Below the basic and format sections (y 450 on) the information panel of a
// DDS file shows only its background while the header sections are closed;
// open, their rows fill it (thousands of light text pixels).
constexpr int kHeaderRowsTop = 450;
constexpr int kHeaderRowsBottom = kHeight - 40;

// Starts the viewer on `file` with the header sections open, waits until the
// image shows `colour` at the centre and checks that the header rows fill
// the information panel; then runs `more` on the window, and the program quits.
void FennothXvfbTest::expectOpenHeaders(const fs::path& file, uint32_t colour,
                                        const std::function<void(::Window)>& more) {
    const auto viewer = start(file.string(), true);
    ScreenshotOnFailure screenshot{x};
    ASSERT_GT(viewer->pid, 0);
    const ::Window window = waitForWindow();
    ASSERT_NE(window, 0u) << viewer->output;
    ASSERT_TRUE(waitForImage(window, colour)) << viewer->output;
    EXPECT_GT(textPixels(window, kHeaderRowsTop, kHeaderRowsBottom), 200);
    if (more) {
        more(window);
    }
    kill(viewer->pid, SIGTERM);
    EXPECT_EQ(viewer->finish(), 0) << viewer->output;
}

TEST_F(FennothXvfbTest, ADx10DdsShowsItsOpenHeadersAndCtrlPlusThenMinusKeepsTheZoom) {
    const fs::path file = scratch.path / "dx10.dds";
    std::ofstream(file, std::ios::binary) << rgbaDx10Dds();
    expectOpenHeaders(file, 0x00FFFF, [&](::Window window) { expectOneZoomStepPerPress(window); });
}

// The X server repeats a held key after its repeat delay. Held over many
// repeats (here every 5 ms after 5 ms, on the test's own server), Ctrl+=
// still zooms one step: Ctrl+- then gives the fitted image back.
TEST_F(FennothXvfbTest, CtrlPlusHeldPastTheKeyRepeatDelayZoomsOneStep) {
    XkbSetAutoRepeatRate(x.display, XkbUseCoreKbd, 5, 5);
    XFlush(x.display);
    const fs::path file = scratch.path / "dx10.dds";
    std::ofstream(file, std::ios::binary) << rgbaDx10Dds();
    expectOpenHeaders(file, 0x00FFFF, [&](::Window window) { expectOneZoomStepPerPress(window, 400); });
}

TEST_F(FennothXvfbTest, AMultiLayerExrShowsItsOpenHeaderPanel) {
    const fs::path file = scratch.path / "layers.exr";
    writeLayeredExr(file);
    expectOpenHeaders(file, 0xFF0080);
}

// SIGTERM while the file dialog of Ctrl+O is open (a stand-in zenity on PATH
// that waits until it is killed, as a dialog waits for its user) ends the
// dialog and then the program, as without the dialog.
TEST_F(FennothXvfbTest, SigtermWhileTheOpenDialogIsOpenEndsTheDialogAndTheProgram) {
    const fs::path bin = scratch.path / "bin";
    const fs::path pidFile = scratch.path / "zenity.pid";
    fs::create_directories(bin);
    std::ofstream(bin / "zenity") << "#!/bin/sh\necho $$ > '" << pidFile.string() << ".tmp' && mv '"
                                  << pidFile.string() << ".tmp' '" << pidFile.string()
                                  << "'\nexec sleep 300\n";
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    const std::string savedPath = path != nullptr ? path : "/usr/bin:/bin";
    setenv("PATH", (bin.string() + ":" + savedPath).c_str(), 1);
    const auto viewer = start(FENNOTH_DATA_DIR "/blocks16.png");
    setenv("PATH", savedPath.c_str(), 1);
    ScreenshotOnFailure screenshot{x};
    ASSERT_GT(viewer->pid, 0);
    const ::Window window = waitForWindow();
    ASSERT_NE(window, 0u) << viewer->output;
    // A press that a slow first frame took with its release is given again.
    for (int attempt = 0; attempt < 5 && !fs::exists(pidFile); ++attempt) {
        pressCtrl(window, XK_o, 300);
        apptest::waitUntil([&] { return fs::exists(pidFile); }, std::chrono::seconds(10));
    }
    ASSERT_TRUE(fs::exists(pidFile)) << "no file dialog\n" << viewer->output;
    pid_t dialog = 0;
    std::ifstream(pidFile) >> dialog;
    ASSERT_GT(dialog, 0);

    kill(viewer->pid, SIGTERM);
    // An upper bound, not a measurement: a program that waited for the
    // dialog would wait for its five minutes.
    const std::optional<int> code = viewer->finishWithin(std::chrono::seconds(30));
    const bool dialogEnded =
        apptest::waitUntil([&] { return kill(dialog, 0) != 0; }, std::chrono::seconds(10));
    if (!dialogEnded) {
        kill(dialog, SIGKILL);
    }
    ASSERT_TRUE(code.has_value()) << "still running 30 s after SIGTERM with the dialog open\n"
                                  << viewer->output;
    EXPECT_EQ(*code, 0) << viewer->output;
    EXPECT_TRUE(dialogEnded) << "the dialog still runs";
}

TEST_F(FennothXvfbTest, AMissingFileLeavesTheProgramRunning) {
    const auto viewer = start((scratch.path / "missing.png").string());
    ScreenshotOnFailure screenshot{x};
    ASSERT_GT(viewer->pid, 0);
    ASSERT_NE(waitForWindow(), 0u) << viewer->output;
    // Frames go on with the error dialog shown; the program has not ended.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(waitpid(viewer->pid, nullptr, WNOHANG), 0) << viewer->output;
    kill(viewer->pid, SIGTERM);
    EXPECT_EQ(viewer->finish(), 0) << viewer->output;
}

// The colour (0xRRGGBB) that texel (x, y) of `face` of `file` stores, read
// through our readers and the texel sampler: what the viewer must show. sRGB
// values are not decoded.
uint32_t storedColour(const fs::path& file, uint32_t x, uint32_t y, uint32_t face = 0) {
    ImageLoadResult loaded = ImageLoader::loadFile(file, {}, 0);
    if (!loaded || *loaded == nullptr || (*loaded)->textures.empty()) {
        return 0xFFFFFFFFu;
    }
    const hostimg::TextureView view((*loaded)->textures[0].texture);
    std::vector<pixtype::WideSample> scratch(hostimg::kSampleScratchSize);
    const pixtype::WideSample sample = hostimg::Sampler(view).sample({x, y, 0}, scratch, 0, face, 0);
    const auto& rgba = std::get<pixtype::kWideFloat>(sample);
    uint32_t colour = 0;
    for (int c = 0; c < 3; ++c) {
        colour = colour << 8 | uint32_t(std::lround(std::clamp(rgba[size_t(c)], 0.0f, 1.0f) * 255.0f));
    }
    return colour;
}

std::array<uint8_t, 4> rgbaOf(uint32_t colour) {
    return {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), 255};
}

void writeUniformPng(const fs::path& file, uint32_t colour) {
    std::vector<uint8_t> texels;
    for (int i = 0; i < 64 * 64; ++i) {
        const auto rgba = rgbaOf(colour);
        texels.insert(texels.end(), rgba.begin(), rgba.end());
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 64;
    image.height = 64;
    image.format = PNG_FORMAT_RGBA;
    ASSERT_NE(png_image_write_to_file(&image, file.c_str(), 0, texels.data(), 0, nullptr), 0);
}

// A 64 x 64 Targa of 8-bit gray (image type 3), every texel `value`.
void writeGrayTga(const fs::path& file, uint8_t value) {
    std::vector<uint8_t> bytes = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 64, 0, 8, 0x20};
    bytes.resize(bytes.size() + 64 * 64, value);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A 64 x 64 Targa whose pixels are the 16-bit X1R5G5B5 `pixel` with the top
// bit clear, its header declaring no alpha bits: true-colour (image type 2),
// or colour-mapped (image type 1) through a map of two 16-bit entries.
void write16BitTgaWithoutAlpha(const fs::path& file, uint16_t pixel, bool mapped) {
    std::vector<uint8_t> bytes = {0, uint8_t(mapped ? 1 : 0), uint8_t(mapped ? 1 : 2), 0, 0, uint8_t(mapped ? 2 : 0),
                                  0, uint8_t(mapped ? 16 : 0), 0, 0, 0, 0, 64, 0, 64, 0, uint8_t(mapped ? 8 : 16),
                                  0x20};
    if (mapped) {
        bytes.insert(bytes.end(), {0, 0, uint8_t(pixel), uint8_t(pixel >> 8)});
        bytes.resize(bytes.size() + 64 * 64, 1);
    } else {
        for (int i = 0; i < 64 * 64; ++i) {
            bytes.insert(bytes.end(), {uint8_t(pixel), uint8_t(pixel >> 8)});
        }
    }
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Starts the viewer on `file` and waits until the window's centre, where the
// fitted image lies, shows `colour` within 1; the pixel last read otherwise.
std::optional<uint32_t> FennothXvfbTest::centreMismatch(const fs::path& file, uint32_t colour) {
    const auto viewer = start(file.string());
    ScreenshotOnFailure screenshot{x};
    const ::Window window = waitForWindow();
    if (viewer->pid <= 0 || window == 0) {
        ADD_FAILURE() << "no window for " << file << "\n" << viewer->output;
        return 0xFFFFFFFFu;
    }
    uint32_t pixel = 0;
    apptest::waitUntil([&] {
        pixel = apptest::readPixel(x.display, window, kWidth / 2 - 4, kHeight / 2 - 4);
        return apptest::coloursNear(pixel, colour);
    });
    kill(viewer->pid, SIGTERM);
    EXPECT_EQ(viewer->finish(), 0) << viewer->output;
    return apptest::coloursNear(pixel, colour) ? std::nullopt : std::optional<uint32_t>(pixel);
}

// sRGB textures too show the values they store, as the texel readout reads
// them: sampling decodes them to linear values, which are encoded back.
TEST_F(FennothXvfbTest, DrawsEachTextureAtTheColourItStores) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> write;
        uint32_t stored;
    };
    const auto dds = [](pixtype::Format format, const auto& block, uint32_t width = 64, uint32_t height = 64) {
        return [format, block, width, height](const fs::path& file) {
            const hostimg::UniqueTexture texture = viewer_test::uniformTexture(format, width, height, block);
            ASSERT_TRUE(writeDdsFile(hostimg::TextureView(texture), file));
        };
    };
    // RGB565 (23, 26, 4) widens to (189, 105, 33); BC7 mode 6 keeps the
    // odd channels and sets the lowest bit of 38.
    const Case cases[] = {
        {"srgb.png", [](const fs::path& file) { writeUniformPng(file, 0xBD6B26); }, 0xBD6B26},
        {"bc1-srgb.dds", dds(pixtype::Format::BC1_RGBA_SRGB_BLOCK, viewer_test::solidBc1Block(23 << 11 | 26 << 5 | 4)),
         0xBD6921},
        {"bc7-srgb.dds", dds(pixtype::Format::BC7_SRGB_BLOCK, viewer_test::solidBc7Block(rgbaOf(0xBD6B26))), 0xBD6B27},
        {"unorm.dds", dds(pixtype::Format::R8G8B8A8_UNORM, rgbaOf(0xBD6B26)), 0xBD6B26},
        // Gray shows grey, not red.
        {"gray.tga", [](const fs::path& file) { writeGrayTga(file, 0x80); }, 0x808080},
        // 16-bit Targa without alpha bits is opaque, not the checkerboard:
        // 5-bit (16, 8, 4) widens to (132, 66, 33).
        {"rgb16.tga", [](const fs::path& file) { write16BitTgaWithoutAlpha(file, 16 << 10 | 8 << 5 | 4, false); },
         0x844221},
        {"mapped16.tga", [](const fs::path& file) { write16BitTgaWithoutAlpha(file, 16 << 10 | 8 << 5 | 4, true); },
         0x844221},
        // The device takes no BC1 texture of 30 x 18; its decoded texels show.
        {"bc1-30x18.dds",
         dds(pixtype::Format::BC1_RGBA_UNORM_BLOCK, viewer_test::solidBc1Block(23 << 11 | 26 << 5 | 4), 30, 18),
         0xBD6921},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = scratch.path / c.name;
        c.write(file);
        ASSERT_EQ(storedColour(file, 5, 7), c.stored) << std::hex << storedColour(file, 5, 7);
        const std::optional<uint32_t> shown = centreMismatch(file, c.stored);
        EXPECT_FALSE(shown) << std::hex << "shows " << shown.value_or(0) << ", stores " << c.stored;
    }
}

// Sixteen colours, one per 16 x 16 block of a 64 x 64 image, row by row.
constexpr std::array<uint32_t, 16> kSixteenColours{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
                                                   0xFFFFFF, 0x000000, 0x800000, 0x008000, 0x000080, 0x808000,
                                                   0x800080, 0x008080, 0x808080, 0xFF8000};

// A 64 x 64 RGBA8 KTX file of kSixteenColours whose rows and columns run
// as its KTXorientation key `orientation` says ("" for no key): "T=u"
// stores the bottom row first, "S=l" each row's rightmost texel first.
std::string sixteenColourKtx(const std::string& orientation) {
    std::string bytes("\xABKTX 11\xBB\r\n\x1A\n", 12);
    bytes.resize(64, '\0');
    std::string pairs;
    if (!orientation.empty()) {
        const std::string pair = std::string("KTXorientation") + '\0' + orientation + '\0';
        pairs.resize(4);
        put32(pairs, 0, uint32_t(pair.size()));
        pairs += pair;
        pairs.resize((pairs.size() + 3) / 4 * 4, '\0');
    }
    // Endianness, type, type size, format, internal format, base format,
    // width, height, depth, layers, faces, mips, key/value bytes.
    const uint32_t header[13] = {0x04030201, 0x1401, 1, 0x1908, 0x8058, 0x1908, 64, 64, 0, 0, 1, 1,
                                 uint32_t(pairs.size())};
    for (size_t i = 0; i < 13; ++i) {
        put32(bytes, 12 + 4 * i, header[i]);
    }
    bytes += pairs;
    const bool up = orientation.find("T=u") != std::string::npos;
    const bool left = orientation.find("S=l") != std::string::npos;
    std::string level(4, '\0');
    put32(level, 0, 64 * 64 * 4);
    for (int row = 0; row < 64; ++row) {
        for (int column = 0; column < 64; ++column) {
            const int y = up ? 63 - row : row;
            const int x = left ? 63 - column : column;
            const uint32_t c = kSixteenColours[size_t((y / 16) * 4 + x / 16)];
            const char texel[4] = {char(c >> 16), char((c >> 8) & 0xFF), char(c & 0xFF), char(0xFF)};
            level.append(texel, 4);
        }
    }
    return bytes + level;
}

// A KTX file is shown upright as its KTXorientation key says: files that
// store the same picture in any of the orders show it the same way.
TEST_F(FennothXvfbTest, ShowsAKtxFileUprightAsItsOrientationKeySays) {
    for (const char* orientation : {"", "S=r,T=d", "S=r,T=u", "S=l,T=u", "S=l,T=d"}) {
        SCOPED_TRACE(orientation);
        const fs::path file = scratch.path / "oriented.ktx";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << sixteenColourKtx(orientation);
        expectShown(file.string(), kSixteenColours);
    }
}

// An upward KTX file of BC1 blocks (which the reader decodes to turn them)
// shows upright: each 16 x 16 block of the 64 x 64 picture one colour of
// the eight exact in RGB565, the lower half repeating the upper one.
TEST_F(FennothXvfbTest, ShowsAnUpwardBlockCompressedKtxFileUpright) {
    constexpr std::array<uint16_t, 8> k565{0xF800, 0x07E0, 0x001F, 0xFFE0, 0xF81F, 0x07FF, 0xFFFF, 0x0000};
    constexpr std::array<uint32_t, 8> kRgb{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                                           0xFF00FF, 0x00FFFF, 0xFFFFFF, 0x000000};
    std::string bytes("\xABKTX 11\xBB\r\n\x1A\n", 12);
    bytes.resize(64, '\0');
    const std::string pair = std::string("KTXorientation") + '\0' + "S=r,T=u" + '\0';
    std::string pairs(4, '\0');
    put32(pairs, 0, uint32_t(pair.size()));
    pairs += pair;
    pairs.resize((pairs.size() + 3) / 4 * 4, '\0');
    // GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 64 x 64, one level.
    const uint32_t header[13] = {0x04030201, 0, 1, 0, 0x83F1, 0x1908, 64, 64, 0, 0, 1, 1, uint32_t(pairs.size())};
    for (size_t i = 0; i < 13; ++i) {
        put32(bytes, 12 + 4 * i, header[i]);
    }
    bytes += pairs;
    std::string level(4, '\0');
    put32(level, 0, 16 * 16 * 8);
    for (int blockRow = 0; blockRow < 16; ++blockRow) {
        const int by = 15 - blockRow; // the bottom block row first
        for (int bx = 0; bx < 16; ++bx) {
            const uint16_t colour = k565[size_t((by / 4) * 4 + bx / 4) % 8];
            const char block[8] = {char(colour & 0xFF), char(colour >> 8), char(colour & 0xFF), char(colour >> 8),
                                   0, 0, 0, 0};
            level.append(block, 8);
        }
    }
    const fs::path file = scratch.path / "up-bc1.ktx";
    std::ofstream(file, std::ios::binary) << bytes << level;
    std::array<uint32_t, 16> shown{};
    for (size_t i = 0; i < 16; ++i) {
        shown[i] = kRgb[i % 8];
    }
    expectShown(file.string(), shown);
}

// One BC6H block of one colour: mode 3 (ten-bit endpoints, one subset) with
// both endpoints (r, g, b) and every index 0.
std::array<uint8_t, 16> solidBc6hBlock(uint32_t r, uint32_t g, uint32_t b) {
    std::array<uint8_t, 16> block{};
    const auto put = [&](uint32_t at, uint32_t value, uint32_t bits) {
        for (uint32_t i = 0; i < bits; ++i) {
            block[(at + i) / 8] |= uint8_t(((value >> i) & 1u) << ((at + i) % 8));
        }
    };
    put(0, 0x03, 5);
    const uint32_t endpoints[6] = {r, g, b, r, g, b};
    for (uint32_t i = 0; i < 6; ++i) {
        put(5 + 10 * i, endpoints[i], 10);
    }
    return block;
}

// BC6H of a size the device takes no blocks at (129 x 66) shows as the same
// picture at 128 x 64 does, decoded, and the decoding is no error. Both BC6H
// formats, with ten-bit endpoints that read about (0.5, 0.25, 0.75).
TEST_F(FennothXvfbTest, ShowsBc6hOfAnySizeAndLogsNoErrorForTheDecoding) {
    for (const pixtype::Format format : {pixtype::Format::BC6H_UFLOAT_BLOCK, pixtype::Format::BC6H_SFLOAT_BLOCK}) {
        const auto block = format == pixtype::Format::BC6H_UFLOAT_BLOCK ? solidBc6hBlock(462, 429, 479)
                                                                        : solidBc6hBlock(231, 214, 239);
        std::optional<uint32_t> first;
        for (const auto& [width, height] : {std::pair{128u, 64u}, std::pair{129u, 66u}}) {
            SCOPED_TRACE(testing::Message() << int(format) << ": " << width << " x " << height);
            const fs::path file = scratch.path / ("bc6h-" + std::to_string(width) + ".dds");
            const hostimg::UniqueTexture texture = viewer_test::uniformTexture(format, width, height, block);
            ASSERT_TRUE(writeDdsFile(hostimg::TextureView(texture), file));
            const uint32_t stored = storedColour(file, 5, 7);
            ASSERT_NE(stored, 0xFFFFFFFFu);
            ASSERT_NE(stored, 0u);
            EXPECT_EQ(stored, first.value_or(stored)) << std::hex << stored;
            first = stored;
            const auto viewer = start(file.string());
            ScreenshotOnFailure screenshot{x};
            const ::Window window = waitForWindow();
            ASSERT_NE(window, 0u) << viewer->output;
            uint32_t pixel = 0;
            const bool shown = apptest::waitUntil([&] {
                pixel = apptest::readPixel(x.display, window, kWidth / 2 - 4, kHeight / 2 - 4);
                return apptest::coloursNear(pixel, stored);
            });
            kill(viewer->pid, SIGTERM);
            EXPECT_EQ(viewer->finish(), 0) << viewer->output;
            EXPECT_TRUE(shown) << std::hex << "shows " << pixel << ", stores " << stored << "\n" << viewer->output;
            EXPECT_EQ(viewer->output.find("[error]"), std::string::npos) << viewer->output;
            if (width % 4 != 0) {
                EXPECT_NE(viewer->output.find("[info] Texture '" + file.string() + "'"), std::string::npos)
                    << viewer->output;
            }
        }
    }
}

// Runs of one colour along a line of pixels, up to the first pixel of none
// of the `palette` colours.
std::vector<std::pair<uint32_t, int>> runsWithin(const std::vector<uint32_t>& line,
                                                 std::span<const uint32_t> palette) {
    std::vector<std::pair<uint32_t, int>> runs;
    for (const uint32_t pixel : line) {
        const auto colour = std::find_if(palette.begin(), palette.end(),
                                         [&](uint32_t c) { return apptest::coloursNear(pixel, c); });
        if (colour == palette.end()) {
            break;
        }
        if (!runs.empty() && runs.back().first == *colour) {
            ++runs.back().second;
        } else {
            runs.emplace_back(*colour, 1);
        }
    }
    return runs;
}

// Fitted, an image shows every texel whole: the outermost texels of a 64 x 16
// image (one colour per side) are as wide on screen as the ring inside them
// (another colour per side), on all four sides. Its width limits the fit, so
// its left and right columns lie at the image area's edges.
TEST_F(FennothXvfbTest, FitShowsTheOuterTexelsWhole) {
    constexpr uint32_t kWide = 64;
    constexpr uint32_t kHigh = 16;
    constexpr uint32_t kInside = 0x202020;
    struct Side {
        const char* name;
        uint32_t outer, inner;
        int dx, dy;
    };
    const Side sides[] = {{"top", 0xFF0000, 0x800000, 0, -1},
                          {"bottom", 0x00FF00, 0x008000, 0, 1},
                          {"left", 0x0000FF, 0x000080, -1, 0},
                          {"right", 0xFFFF00, 0x808000, 1, 0}};
    std::vector<uint32_t> palette{kInside};
    for (const Side& side : sides) {
        palette.insert(palette.end(), {side.outer, side.inner});
    }
    auto texture = viewer_test::makeTexture(pixtype::Format::R8G8B8A8_UNORM, kWide, kHigh);
    const auto texels = texture.surfaceData<uint8_t>(0, 0, 0);
    for (uint32_t y = 0; y < kHigh; ++y) {
        for (uint32_t x = 0; x < kWide; ++x) {
            // Ring 0 outermost; the rows take the corners.
            const uint32_t ringY = std::min(y, kHigh - 1 - y);
            const uint32_t ringX = std::min(x, kWide - 1 - x);
            uint32_t colour = kInside;
            if (ringY <= 1 && ringY <= ringX) {
                const Side& side = sides[y < kHigh / 2 ? 0 : 1];
                colour = ringY == 0 ? side.outer : side.inner;
            } else if (ringX <= 1) {
                const Side& side = sides[x < kWide / 2 ? 2 : 3];
                colour = ringX == 0 ? side.outer : side.inner;
            }
            const auto rgba = rgbaOf(colour);
            std::copy(rgba.begin(), rgba.end(), texels.begin() + std::ptrdiff_t((y * kWide + x) * 4));
        }
    }
    const fs::path file = scratch.path / "rings.dds";
    ASSERT_TRUE(writeDdsFile(hostimg::TextureView(texture), file));

    const auto viewer = start(file.string());
    ScreenshotOnFailure screenshot{x};
    const ::Window window = waitForWindow();
    ASSERT_NE(window, 0u) << viewer->output;
    // From the inside next to the centre outwards, one line of pixels per side.
    const int cx = kWidth / 2 - 4;
    const int cy = kHeight / 2 - 4;
    // The image fills the area's width, so only its inside at the centre tells that it is shown.
    ASSERT_TRUE(apptest::waitUntil(
        [&] { return apptest::coloursNear(apptest::readPixel(x.display, window, cx, cy), kInside); }))
        << viewer->output;
    for (const Side& side : sides) {
        SCOPED_TRACE(side.name);
        std::vector<uint32_t> line;
        for (int step = 0; step < 500; ++step) {
            line.push_back(apptest::readPixel(x.display, window, cx + side.dx * step, cy + side.dy * step));
        }
        const auto runs = runsWithin(line, palette);
        ASSERT_GE(runs.size(), 3u);
        const auto& outer = runs[runs.size() - 1];
        const auto& inner = runs[runs.size() - 2];
        EXPECT_EQ(outer.first, side.outer) << std::hex << outer.first;
        EXPECT_EQ(inner.first, side.inner) << std::hex << inner.first;
        EXPECT_NEAR(outer.second, inner.second, 1) << "the outer texels are cut";
    }
    kill(viewer->pid, SIGTERM);
    EXPECT_EQ(viewer->finish(), 0) << viewer->output;
}

// A one-texel strip fitted into the image area is at least one pixel wide:
// a column 1 x 1024 (fitted at 66 %) and a row 1024 x 1 (at 76 %).
TEST_F(FennothXvfbTest, FitShowsAOneTexelStrip) {
    constexpr uint32_t kColour = 0xFF8000;
    struct Strip {
        const char* name;
        uint32_t width, height;
        int dx, dy; // the line of pixels across the strip, through the area's centre
    };
    const Strip strips[] = {{"column.dds", 1, 1024, 1, 0}, {"row.dds", 1024, 1, 0, 1}};
    for (const Strip& strip : strips) {
        SCOPED_TRACE(strip.name);
        const fs::path file = scratch.path / strip.name;
        const hostimg::UniqueTexture texture =
            viewer_test::uniformTexture(pixtype::Format::R8G8B8A8_UNORM, strip.width, strip.height, rgbaOf(kColour));
        ASSERT_TRUE(writeDdsFile(hostimg::TextureView(texture), file));
        const auto viewer = start(file.string());
        ScreenshotOnFailure screenshot{x};
        const ::Window window = waitForWindow();
        ASSERT_NE(window, 0u) << viewer->output;
        int shown = 0;
        apptest::waitUntil([&] {
            shown = 0;
            for (int step = -40; step <= 40; ++step) {
                shown += apptest::coloursNear(apptest::readPixel(x.display, window, 640 + step * strip.dx,
                                                                 360 + step * strip.dy),
                                              kColour)
                             ? 1
                             : 0;
            }
            return shown > 0;
        });
        EXPECT_EQ(shown, 1) << "pixels across the strip";
        kill(viewer->pid, SIGTERM);
        EXPECT_EQ(viewer->finish(), 0) << viewer->output;
    }
}

// The image area of the 1280 x 720 window, between the side panels and the bars.
constexpr struct {
    int left, top, right, bottom;
} kImageArea{250, 20, 1030, 700};

// A cube map shown as a cross of its six faces: each face's texels by face
// (red) and by edge (green: inside, left, right, top, bottom column or row).
constexpr uint32_t cubeTexel(uint32_t face, uint32_t x, uint32_t y, uint32_t side) {
    const uint32_t edge = x == 0 ? 1 : x == side - 1 ? 2 : y == 0 ? 3 : y == side - 1 ? 4 : 0;
    return (30 + 40 * face) << 16 | (30 + 45 * edge) << 8 | 128;
}

// Each face of a cube shows its own texels only, as the texel sampler reads
// that face: no column or row of a neighbouring face at its edges.
TEST_F(FennothXvfbTest, EachCubeFaceShowsOnlyItsOwnTexels) {
    constexpr uint32_t kSide = 64;
    auto texture = viewer_test::makeTexture(pixtype::Format::R8G8B8A8_UNORM, kSide, kSide, 1, 1, 1, true);
    for (uint32_t face = 0; face < 6; ++face) {
        const auto texels = texture.surfaceData<uint8_t>(0, face, 0);
        for (uint32_t y = 0; y < kSide; ++y) {
            for (uint32_t x = 0; x < kSide; ++x) {
                const auto rgba = rgbaOf(cubeTexel(face, x, y, kSide));
                std::copy(rgba.begin(), rgba.end(), texels.begin() + std::ptrdiff_t((y * kSide + x) * 4));
            }
        }
    }
    const fs::path file = scratch.path / "cube.dds";
    ASSERT_TRUE(writeDdsFile(hostimg::TextureView(texture), file));

    // Which face a pixel's colour belongs to; -1 for none.
    const auto faceOf = [](uint32_t pixel) {
        const int r = int(pixel >> 16 & 0xFF);
        const int b = int(pixel & 0xFF);
        if (std::abs(b - 128) > 1 || (r - 30 + 1) % 40 > 2) {
            return -1;
        }
        const int face = (r - 30 + 1) / 40;
        return face >= 0 && face < 6 ? face : -1;
    };
    const auto viewer = start(file.string());
    ScreenshotOnFailure screenshot{x};
    const ::Window window = waitForWindow();
    ASSERT_NE(window, 0u) << viewer->output;
    std::vector<uint32_t> screen;
    apptest::waitUntil([&] {
        screen = apptest::readPixels(x.display, window, 0, 0, kWidth, kHeight);
        return screen.size() == size_t(kWidth * kHeight) && faceOf(screen[size_t(kHeight / 2 * kWidth + kWidth / 2)]) >= 0;
    });
    ASSERT_EQ(screen.size(), size_t(kWidth * kHeight));
    const auto at = [&](int px, int py) { return screen[size_t(py * kWidth + px)]; };
    for (uint32_t face = 0; face < 6; ++face) {
        SCOPED_TRACE("face " + std::to_string(face));
        int left = kWidth, top = kHeight, right = -1, bottom = -1;
        // Only the image area: the colour swatches beside it show the hovered texel.
        for (int py = kImageArea.top; py < kImageArea.bottom; ++py) {
            for (int px = kImageArea.left; px < kImageArea.right; ++px) {
                if (faceOf(at(px, py)) == int(face)) {
                    left = std::min(left, px);
                    right = std::max(right, px);
                    top = std::min(top, py);
                    bottom = std::max(bottom, py);
                }
            }
        }
        ASSERT_GT(right - left, 100) << "the face is not shown";
        EXPECT_NEAR(right - left, bottom - top, 1);
        // Its pixels form one rectangle of its own colours: a neighbour's
        // texels inside it, or its own outside it, break that.
        int foreign = 0;
        std::string first;
        for (int py = top; py <= bottom; ++py) {
            for (int px = left; px <= right; ++px) {
                if (faceOf(at(px, py)) != int(face)) {
                    if (foreign++ == 0) {
                        std::ostringstream text;
                        text << std::hex << at(px, py) << " at " << std::dec << px << ", " << py;
                        first = text.str();
                    }
                }
            }
        }
        EXPECT_EQ(foreign, 0) << "first " << first << " in [" << left << ", " << right << "] x [" << top << ", "
                              << bottom << "]";
        // Its edges and inside show the texels the sampler reads there.
        const int midX = (left + right) / 2;
        const int midY = (top + bottom) / 2;
        const std::pair<std::pair<int, int>, std::pair<uint32_t, uint32_t>> probes[] = {
            {{left, midY}, {0, kSide / 2}},          {{right, midY}, {kSide - 1, kSide / 2}},
            {{midX, top}, {kSide / 2, 0}},           {{midX, bottom}, {kSide / 2, kSide - 1}},
            {{midX, midY}, {kSide / 2, kSide / 2}},
        };
        for (const auto& [pixel, texel] : probes) {
            const uint32_t expected = storedColour(file, texel.first, texel.second, face);
            EXPECT_TRUE(apptest::coloursNear(at(pixel.first, pixel.second), expected))
                << std::hex << at(pixel.first, pixel.second) << " at " << std::dec << pixel.first << ", "
                << pixel.second << ", texel " << texel.first << ", " << texel.second << ": " << std::hex << expected;
        }
    }
    kill(viewer->pid, SIGTERM);
    EXPECT_EQ(viewer->finish(), 0) << viewer->output;
}

// The bottom bar's swatch shows the texel under the pointer and nothing
// once no texel is: over the grey beside the fitted image, over either side
// panel and at the window's corner it shows neither the texel left behind
// nor black, which the image does not hold. Texel (0, 0) is (200, 40, 90),
// every other (30, 180, 60).
TEST_F(FennothXvfbTest, TheSwatchShowsOnlyATexelUnderThePointer) {
    constexpr uint32_t kCorner = 0xC8285A;
    constexpr uint32_t kOther = 0x1EB43C;
    constexpr uint32_t kSide = 16;
    auto texture = viewer_test::makeTexture(pixtype::Format::R8G8B8A8_UNORM, kSide, kSide);
    const auto texels = texture.surfaceData<uint8_t>(0, 0, 0);
    for (uint32_t i = 0; i < kSide * kSide; ++i) {
        const auto rgba = rgbaOf(i == 0 ? kCorner : kOther);
        std::copy(rgba.begin(), rgba.end(), texels.begin() + std::ptrdiff_t(i * 4));
    }
    const fs::path file = scratch.path / "corner.dds";
    ASSERT_TRUE(writeDdsFile(hostimg::TextureView(texture), file));
    const auto viewer = start(file.string());
    ScreenshotOnFailure screenshot{x};
    const ::Window window = waitForWindow();
    ASSERT_NE(window, 0u) << viewer->output;
    ASSERT_TRUE(waitForImage(window, kOther)) << viewer->output;
    XWindowAttributes attributes;
    XGetWindowAttributes(x.display, window, &attributes);
    const auto pointAt = [&](int px, int py) {
        XTestFakeMotionEvent(x.display, 0, attributes.x + px, attributes.y + py, CurrentTime);
        XFlush(x.display);
    };
    // The bar's middle row, read in one request.
    constexpr int kBarRow = kHeight - 9;
    const auto barRow = [&] { return apptest::readPixels(x.display, window, 0, kBarRow, kWidth / 2, 1); };
    const auto columnOf = [](const std::vector<uint32_t>& row, uint32_t colour) {
        const auto found = std::ranges::find_if(row, [&](uint32_t p) { return apptest::coloursNear(p, colour); });
        return found == row.end() ? -1 : int(found - row.begin());
    };

    pointAt(kWidth / 2, kHeight / 2);
    int swatch = -1;
    ASSERT_TRUE(apptest::waitUntil([&] { return (swatch = columnOf(barRow(), kOther)) >= 0; }, std::chrono::seconds(10)))
        << "no swatch of the texel under the pointer";
    // Texel (0, 0) where the screen shows its colour.
    const int areaWidth = kImageArea.right - kImageArea.left;
    const std::vector<uint32_t> area = apptest::readPixels(x.display, window, kImageArea.left, kImageArea.top,
                                                           areaWidth, kImageArea.bottom - kImageArea.top);
    const int corner = columnOf(area, kCorner);
    ASSERT_GE(corner, 0) << "texel (0, 0) is not shown";
    pointAt(kImageArea.left + corner % areaWidth + 4, kImageArea.top + corner / areaWidth + 4);
    ASSERT_TRUE(apptest::waitUntil([&] { return columnOf(barRow(), kCorner) == swatch; }, std::chrono::seconds(10)))
        << "the swatch does not show texel (0, 0)";

    const std::pair<const char*, std::pair<int, int>> places[] = {
        {"grey beside the image", {kImageArea.left + 8, kHeight / 2}},
        {"right panel", {kImageArea.right + 100, kHeight / 2}},
        {"left panel", {100, kHeight / 2}},
        {"window corner", {kWidth - 2, 2}},
    };
    for (const auto& [name, place] : places) {
        SCOPED_TRACE(name);
        pointAt(kWidth / 2, kHeight / 2);
        ASSERT_TRUE(apptest::waitUntil([&] { return columnOf(barRow(), kOther) == swatch; }, std::chrono::seconds(10)));
        pointAt(place.first, place.second);
        uint32_t shown = 0;
        EXPECT_TRUE(apptest::waitUntil(
            [&] {
                const std::vector<uint32_t> row = barRow();
                shown = row.size() > size_t(swatch + 4) ? row[size_t(swatch + 4)] : 0;
                return !apptest::coloursNear(shown, kOther) && !apptest::coloursNear(shown, kCorner) &&
                       !apptest::coloursNear(shown, 0x000000);
            },
            std::chrono::seconds(5)))
            << std::hex << shown;
    }
    kill(viewer->pid, SIGTERM);
    EXPECT_EQ(viewer->finish(), 0) << viewer->output;
}

// The viewer's X server ends (a logout, a crash) while it runs: the viewer
// ends within seconds, saying why, with a failure code, wherever in its work
// the broken connection finds it. Each case waits for a line of the
// program's output, then a while longer, and ends the server.
class FennothDisplayLossTest : public testing::TestWithParam<apptest::DisplayLossMoment> {};

TEST_P(FennothDisplayLossTest, EndsWithAFailureSoonAfterItsDisplayGoes) {
    if (!apptest::xvfbInstalled()) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    testsupport::OwnXServer server;
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    apptest::ScratchFolder scratch;
    apptest::expectEndsWhenItsDisplayGoes({FENNOTH_PATH, "-g", "zarn", FENNOTH_DATA_DIR "/blocks16.png"}, server,
                                          scratch.path / "config", GetParam());
}

INSTANTIATE_TEST_SUITE_P(Moments, FennothDisplayLossTest,
                         testing::Values(apptest::DisplayLossMoment{"WhileStarting", "", 0},
                                         apptest::DisplayLossMoment{"WhenTheDocumentIsAdopted", "Document adopted", 0},
                                         apptest::DisplayLossMoment{"HalfASecondAfterAdoption", "Document adopted", 500},
                                         apptest::DisplayLossMoment{"OneSecondAfterAdoption", "Document adopted", 1000},
                                         apptest::DisplayLossMoment{"TwoSecondsAfterAdoption", "Document adopted", 2000}),
                         [](const testing::TestParamInfo<apptest::DisplayLossMoment>& info) { return std::string(info.param.name); });

} // namespace
