// The viewer as a whole program on a virtual X server of the test's own, on
// the Direct3D 11 plug-in: the file named on the command line is shown fitted
// into the image area, the header panels fill the information panel when
// their sections are open, Ctrl+= then Ctrl+- return to the same zoom, and a
// missing file leaves the program running. Pixels
// are read back from the window with XGetImage; a failing run leaves a
// screenshot beside the test log.

#include "vandril/tests/app/AppTestSupport.h"
#include "vandril/tests/app/XvfbFixture.h"
#include "vandril/tests/app/XvfbSupport.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <ImfRgbaFile.h>
#include <ImfStandardAttributes.h>
#include <ImfStringAttribute.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <array>
#include <chrono>
#include <fstream>
#include <functional>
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
    // Saves the screen beside the test log when the test has failed by the
    // time it goes out of scope; made after the program, so it sees its window.
    struct ScreenshotOnFailure {
        VirtualDisplay& x;
        ~ScreenshotOnFailure() {
            if (testing::Test::HasFailure() && x.display != nullptr) {
                x.saveScreenshot(fs::path(FENNOTH_TEST_LOG_DIR) /
                                 (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
                                  ".failure.ppm"));
            }
        }
    };

    // The program itself checks no leaks here: at exit it unloads the
    // graphics plug-in and with it Mesa, whose remaining allocations are then
    // reported without symbols (beside SDL's D-Bus and OpenSSL's buffers).
    // The viewer's code is leak-checked by its unit tests.
    // With `openSections` the header sections that start closed open at once.
    std::unique_ptr<apptest::Child> start(const std::string& file, bool openSections = false) {
        const char* current = std::getenv("ASAN_OPTIONS");
        const std::string saved = current != nullptr ? current : "";
        setenv("ASAN_OPTIONS", (saved.empty() ? std::string("detect_leaks=0") : saved + ":detect_leaks=0").c_str(), 1);
        if (openSections) {
            setenv("FENNOTH_OPEN_SECTIONS", "1", 1);
        }
        auto child = apptest::startOnDisplay({FENNOTH_PATH, "-g", "zarn", file}, x.name, scratch.path / "config");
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
        for (int i = 0; i < 300; ++i) {
            if (const ::Window window = apptest::findMappedWindow(x.display, kWidth, kHeight)) {
                return window;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return 0;
    }

    void expectShown(const std::string& file, const std::array<uint32_t, 16>& colours);
    void expectOpenHeaders(const fs::path& file, uint32_t colour, const std::function<void(::Window)>& more = {});

    // Waits until the centre of the image area shows `colour` and the
    // document window is drawn; false when it never does.
    bool waitForImage(::Window window, uint32_t colour) {
        for (int i = 0; i < 300; ++i) {
            if (apptest::coloursNear(apptest::readPixel(x.display, window, kWidth / 2 - 4, kHeight / 2 - 4), colour) &&
                apptest::coloursNear(apptest::readPixel(x.display, window, 262, kHeight / 2), 0xB3B3B3)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Light pixels (text) in the information panel's rows from y0 to y1.
    int textPixels(::Window window, int y0, int y1) {
        const std::vector<uint32_t> pixels = apptest::readPixels(x.display, window, 0, y0, 240, y1 - y0);
        return int(std::ranges::count_if(pixels, [](uint32_t p) {
            return (p & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0xC0 && ((p >> 16) & 0xFF) > 0xC0;
        }));
    }
    // Ctrl and `key` pressed together through XTest, held across frames
    // (about 100 ms) and released, with the pointer over the image area.
    void pressCtrl(::Window window, KeySym key) {
        XWindowAttributes attributes;
        XGetWindowAttributes(x.display, window, &attributes);
        XTestFakeMotionEvent(x.display, 0, attributes.x + kWidth / 2, attributes.y + kHeight / 2, CurrentTime);
        const KeyCode ctrl = XKeysymToKeycode(x.display, XK_Control_L);
        const KeyCode code = XKeysymToKeycode(x.display, key);
        XTestFakeKeyEvent(x.display, ctrl, True, CurrentTime);
        XTestFakeKeyEvent(x.display, code, True, CurrentTime);
        XFlush(x.display);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        XTestFakeKeyEvent(x.display, code, False, CurrentTime);
        XTestFakeKeyEvent(x.display, ctrl, False, CurrentTime);
        XFlush(x.display);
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
    ASSERT_TRUE(waitForImage(window, colours[5])) << viewer->output;
    // The image's side: from the centre leftwards to the image area's grey (0.7).
    int left = centreX;
    while (left > 0 && !apptest::coloursNear(apptest::readPixel(x.display, window, left - 1, centreY - 4), 0xB3B3B3)) {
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
                const uint32_t pixel = apptest::readPixel(x.display, window, px, py);
                EXPECT_TRUE(apptest::coloursNear(pixel, expected))
                    << "block " << column << ", " << row << " at " << px << ", " << py << ": " << std::hex << pixel;
                continue;
            }
            // The 32-pixel checkerboard (greys 0.9 and 0.6) shows through.
            std::array<int, 2> greys{};
            for (int d = -32; d <= 32; d += 8) {
                const uint32_t pixel = apptest::readPixel(x.display, window, px + d, py);
                greys[0] += apptest::coloursNear(pixel, 0xE6E6E6);
                greys[1] += apptest::coloursNear(pixel, 0x999999);
            }
            EXPECT_GT(greys[0], 0);
            EXPECT_GT(greys[1], 0);
        }
    }
    EXPECT_TRUE(apptest::coloursNear(apptest::readPixel(x.display, window, centreX - side / 2 - 8, centreY), 0xB3B3B3));
    EXPECT_TRUE(apptest::coloursNear(apptest::readPixel(x.display, window, 100, kHeight - 3), 0x333333));
    // Below the information panel's rows (basic info, formats, the closed DDS headers).
    EXPECT_TRUE(apptest::coloursNear(apptest::readPixel(x.display, window, 100, kHeight - 60), 0x333333));

    kill(viewer->pid, SIGTERM);
    EXPECT_EQ(viewer->finish(), 0) << viewer->output;
}

TEST_F(FennothXvfbTest, ShowsAPngFittedIntoTheImageArea) {
    // The PNG's texels are sRGB: sampling decodes them to linear values,
    // which the window shows as they are, so (128, 64, 32) reads (55, 13, 4)
    // and (32, 128, 200) reads (4, 55, 147). The last block is transparent.
    expectShown(FENNOTH_DATA_DIR "/blocks16.png",
                {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x370D04, 0x043793,
                 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x370D04, 0xFFFFFFFF});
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
    expectOpenHeaders(file, 0x00FFFF, [&](::Window window) {
        // The width of the block left of the centre (the image's centre stays put).
        const auto blockWidth = [&] {
            int left = kWidth / 2 - 4;
            while (left > 262 && apptest::coloursNear(apptest::readPixel(x.display, window, left - 1, kHeight / 2 - 4),
                                                      0x00FFFF)) {
                --left;
            }
            return kWidth / 2 - left;
        };
        const auto waitForWidth = [&](auto done) {
            for (int i = 0; i < 50; ++i) {
                if (const int width = blockWidth(); done(width)) {
                    return width;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            return blockWidth();
        };
        const int fitted = blockWidth();
        pressCtrl(window, XK_equal);
        const int zoomed = waitForWidth([&](int width) { return width > fitted; });
        EXPECT_GT(zoomed, fitted);
        pressCtrl(window, XK_minus);
        const int back = waitForWidth([&](int width) { return width < zoomed; });
        EXPECT_NEAR(back, fitted, 1) << "fitted " << fitted << ", zoomed " << zoomed;
    });
}

TEST_F(FennothXvfbTest, AMultiLayerExrShowsItsOpenHeaderPanel) {
    const fs::path file = scratch.path / "layers.exr";
    writeLayeredExr(file);
    expectOpenHeaders(file, 0xFF0080);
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

} // namespace
