// The viewer as a whole program on an X server of the test's own: the test
// build's viewer (fennoth_scripted), driven through its test driver: the test
// appends steps to the driver's script (mouse, keys, text, file drops, all as
// SDL events between frames), waits on what the program logs and reads the
// window back with XGetImage. One program run opens every fixture in turn; a
// failing step saves the screen beside the test log. The shipped program,
// started with the same variables, takes none of the script's steps.

// GoogleTest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include "fennoth/dds/DDSWriter.h"
#include "fennoth/tests/TestTextures.h"
#include "fennoth/ui/DDSExportDialog.h"
#include "hostimg/Sampler.h"
#include "vandril/image/DdsLoader.h"
#include "vandril/image/ImageLoader.h"
#include "vandril/tests/app/AppTestSupport.h"
#include "vandril/tests/app/XvfbFixture.h"
#include "vandril/tests/app/XvfbSupport.h"

#include <ImfRgbaFile.h>
#include <png.h>
#include <tiffio.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kSide = 64;
// The image area's centre (the side panels are equally wide) and its grey.
constexpr int kCentreX = kWidth / 2;
constexpr int kCentreY = kHeight / 2;
constexpr uint32_t kAreaGrey = 0xB3B3B3;
// Colours of the interface under the program's style: a frame (input field,
// checkbox) and a button, neither hovered, over the menu bar.
constexpr uint32_t kFrameColour = 0x2D3F59;
constexpr uint32_t kButtonColour = 0x395B83;
// The highlighted entry of an open list.
constexpr uint32_t kHighlightColour = 0x1A1A1A;
// A button and a frame inside a modal dialog, not hovered: the colours above,
// while everything behind the dialog is dimmed.
constexpr uint32_t kDialogButtonColour = kButtonColour;
constexpr uint32_t kDialogFrameColour = kFrameColour;
// The "File" menu's title. Its items' places depend on the interface font
// (built in when its files were there at configure time, else ImGui's own), so
// they are found on screen.
constexpr std::pair<int, int> kFileMenu{25, 10};
// The menu bar's empty right end, and its colour while no modal dialog dims
// everything behind it.
constexpr std::pair<int, int> kMenuBarEnd{kWidth - 4, 4};
constexpr uint32_t kMenuBarColour = 0x333333;
// A hovered menu item.
constexpr uint32_t kMenuHoverColour = 0x3F82D2;
// Where the pointer rests while the screen is read: over the right panel.
constexpr std::pair<int, int> kRest{1200, 650};

// Sixteen block colours: no two alike, none near the image area's grey.
constexpr std::array<uint32_t, 16> kPalette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
                                               0x800000, 0x008000, 0x000080, 0xFF8000, 0x80FF00, 0x0080FF,
                                               0xFF0080, 0x8000FF, 0x000000, 0xFFFFFF};

// The RGBA8 colour of texel (x, y) of a surface of `side` texels of 4 x 4
// blocks; `variant` shifts the palette, so that each surface looks different.
std::array<uint8_t, 4> blockTexel(uint32_t x, uint32_t y, uint32_t side, uint32_t variant) {
    const uint32_t block = (y * 4 / side) * 4 + x * 4 / side;
    const uint32_t colour = kPalette[(block + 5 * variant) % 16];
    return {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), 255};
}

std::vector<uint8_t> rgbaBlocks(uint32_t variant) {
    std::vector<uint8_t> texels;
    for (uint32_t y = 0; y < kSide; ++y) {
        for (uint32_t x = 0; x < kSide; ++x) {
            const auto t = blockTexel(x, y, kSide, variant);
            texels.insert(texels.end(), t.begin(), t.end());
        }
    }
    return texels;
}

void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Fills every surface of an RGBA8 texture of one mip with blocks, the palette
// shifted by layer + face + depth slice.
void fillRgba(hostimg::UniqueTexture& texture, uint32_t layers, uint32_t faces, uint32_t depth) {
    for (uint32_t layer = 0; layer < layers; ++layer) {
        for (uint32_t face = 0; face < faces; ++face) {
            const auto bytes = texture.surfaceData<uint8_t>(layer, face, 0);
            for (uint32_t z = 0; z < depth; ++z) {
                const std::vector<uint8_t> slice = rgbaBlocks(layer + face + z);
                std::copy(slice.begin(), slice.end(), bytes.begin() + std::ptrdiff_t(z * slice.size()));
            }
        }
    }
}

void writeDds(const fs::path& path, hostimg::UniqueTexture& texture) {
    ASSERT_TRUE(writeDdsFile(hostimg::TextureView(texture), path)) << path;
}

void writeBc7Dds(const fs::path& path) {
    const uint32_t mips = 7;
    auto texture = viewer_test::makeTexture(pixtype::Format::BC7_UNORM_BLOCK, kSide, kSide, 1, mips);
    for (uint32_t mip = 0; mip < mips; ++mip) {
        const uint32_t side = kSide >> mip;
        const uint32_t blocks = std::max(1u, side / 4);
        const auto bytes = texture.surfaceData<uint8_t>(0, 0, mip);
        for (uint32_t by = 0; by < blocks; ++by) {
            for (uint32_t bx = 0; bx < blocks; ++bx) {
                const auto block = viewer_test::solidBc7Block(blockTexel(bx * 4, by * 4, std::max(side, 4u), mip));
                std::copy(block.begin(), block.end(), bytes.begin() + std::ptrdiff_t((by * blocks + bx) * 16));
            }
        }
    }
    writeDds(path, texture);
}

void writePng(const fs::path& path) {
    const std::vector<uint8_t> texels = rgbaBlocks(0);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kSide;
    image.height = kSide;
    image.format = PNG_FORMAT_RGBA;
    ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, texels.data(), 0, nullptr), 0);
}

void writeJpeg(const fs::path& path) {
    const std::vector<uint8_t> texels = rgbaBlocks(1);
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(tjCompress2(handle, texels.data(), kSide, 0, kSide, TJPF_RGBA, &out, &size, TJSAMP_444, 100, 0), 0);
    writeFile(path, std::string(reinterpret_cast<const char*>(out), size));
    tjFree(out);
    tjDestroy(handle);
}

void writeTiff(const fs::path& path) {
    std::vector<uint8_t> texels = rgbaBlocks(2);
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kSide);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kSide);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    const uint16_t extra = EXTRASAMPLE_ASSOCALPHA;
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    for (uint32_t y = 0; y < kSide; ++y) {
        TIFFWriteScanline(tiff, texels.data() + y * kSide * 4, y, 0);
    }
    TIFFClose(tiff);
}

// 32-bit BGRA Targa, top row first; 24-bit BMP, bottom row first.
void writeTga(const fs::path& path) {
    const std::vector<uint8_t> texels = rgbaBlocks(3);
    std::string bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, char(kSide), 0, char(kSide), 0, 32, 0x28};
    for (size_t i = 0; i < texels.size(); i += 4) {
        bytes += {char(texels[i + 2]), char(texels[i + 1]), char(texels[i]), char(texels[i + 3])};
    }
    writeFile(path, bytes);
}

void writeBmp(const fs::path& path) {
    const std::vector<uint8_t> texels = rgbaBlocks(4);
    const uint32_t dataSize = kSide * kSide * 3;
    std::string bytes(54, '\0');
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
        }
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, 54 + dataSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, kSide);
    put32(22, kSide);
    put32(26, 1 | (24 << 16));
    put32(34, dataSize);
    for (int y = kSide - 1; y >= 0; --y) {
        for (uint32_t x = 0; x < kSide; ++x) {
            const uint8_t* t = &texels[(uint32_t(y) * kSide + x) * 4];
            bytes += {char(t[2]), char(t[1]), char(t[0])};
        }
    }
    writeFile(path, bytes);
}

// KTX 1, RGBA8 unsigned bytes, one mip.
void writeKtx(const fs::path& path) {
    const std::vector<uint8_t> texels = rgbaBlocks(5);
    std::string bytes = "\xABKTX 11\xBB\r\n\x1A\n";
    const auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes += char((v >> (8 * i)) & 0xFF);
        }
    };
    for (uint32_t v : {0x04030201u, 0x1401u, 1u, 0x1908u, 0x8058u, 0x1908u, uint32_t(kSide), uint32_t(kSide), 0u, 0u,
                       1u, 1u, 0u, uint32_t(texels.size())}) {
        put32(v);
    }
    bytes.append(reinterpret_cast<const char*>(texels.data()), texels.size());
    writeFile(path, bytes);
}

void writeExr(const fs::path& path) {
    const std::vector<uint8_t> texels = rgbaBlocks(6);
    std::vector<Imf::Rgba> pixels;
    for (size_t i = 0; i < texels.size(); i += 4) {
        pixels.emplace_back(texels[i] / 255.0f, texels[i + 1] / 255.0f, texels[i + 2] / 255.0f, 1.0f);
    }
    Imf::RgbaOutputFile out(path.c_str(), kSide, kSide, Imf::WRITE_RGBA);
    out.setFrameBuffer(pixels.data(), 1, kSide);
    out.writePixels(kSide);
}

// A 64 x 64 PNG of one colour, opaque.
void writeUniformPng(const fs::path& path, uint32_t colour) {
    std::vector<uint8_t> texels;
    for (uint32_t i = 0; i < kSide * kSide; ++i) {
        texels.insert(texels.end(), {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), 255});
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kSide;
    image.height = kSide;
    image.format = PNG_FORMAT_RGBA;
    ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, texels.data(), 0, nullptr), 0);
}

// The colours of the border texels of the bordered image, by side; its
// inside is dark grey. The rows take the corners.
constexpr uint32_t kTopBorder = 0xFF0000;
constexpr uint32_t kBottomBorder = 0x00FF00;
constexpr uint32_t kLeftBorder = 0x0000FF;
constexpr uint32_t kRightBorder = 0xFFFF00;
constexpr uint32_t kInside = 0x202020;

// A 64 x 64 RGBA8 DDS whose border texels have a colour per side.
void writeBorderedDds(const fs::path& path) {
    auto texture = viewer_test::makeTexture(pixtype::Format::R8G8B8A8_UNORM, kSide, kSide);
    const auto texels = texture.surfaceData<uint8_t>(0, 0, 0);
    for (uint32_t y = 0; y < kSide; ++y) {
        for (uint32_t x = 0; x < kSide; ++x) {
            const uint32_t c = y == 0           ? kTopBorder
                               : y == kSide - 1 ? kBottomBorder
                               : x == 0         ? kLeftBorder
                               : x == kSide - 1 ? kRightBorder
                                                : kInside;
            const uint8_t rgba[4] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255};
            std::copy(rgba, rgba + 4, texels.begin() + std::ptrdiff_t((y * kSide + x) * 4));
        }
    }
    writeDds(path, texture);
}

// Which surface of a texture is shown.
struct Surface {
    uint32_t layer = 0;
    uint32_t face = 0;
    uint32_t mip = 0;
    uint32_t z = 0;
};

// The 4 x 4 block colours (0xRRGGBB) that the window shows for a surface of
// `file`: the texels at the blocks' centres as our readers decode them, the
// sRGB ones as stored (the viewer shows stored values), clamped to 0..1.
std::optional<std::array<uint32_t, 16>> decodedBlocks(const fs::path& file, const Surface& surface) {
    ImageLoadResult loaded = ImageLoader::loadFile(file, {}, 0);
    if (!loaded || *loaded == nullptr || (*loaded)->textures.empty()) {
        return std::nullopt;
    }
    const hostimg::TextureView view((*loaded)->textures[0].texture);
    const hostimg::Sampler sampler(view);
    const hostimg::Extent3D extent = view.mipExtent(surface.mip);
    std::vector<pixtype::WideSample> scratch(hostimg::kSampleScratchSize);
    std::array<uint32_t, 16> colours{};
    for (uint32_t block = 0; block < 16; ++block) {
        const hostimg::TexelCoord texel{(2 * (block % 4) + 1) * extent.width / 8,
                                        (2 * (block / 4) + 1) * extent.height / 8, surface.z};
        const pixtype::WideSample sample =
            sampler.sample(texel, scratch, surface.layer, surface.face, surface.mip);
        const auto& rgba = std::get<pixtype::kWideFloat>(sample);
        uint32_t colour = 0;
        for (int c = 0; c < 3; ++c) {
            const float v = std::clamp(rgba[size_t(c)], 0.0f, 1.0f);
            colour = colour << 8 | uint32_t(std::lround(v * 255.0f));
        }
        colours[block] = colour;
    }
    return colours;
}

using apptest::coloursWithin;

// The window's pixels, read in one request.
struct Screen {
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const {
        return x >= 0 && y >= 0 && x < kWidth && y < kHeight ? pixels[size_t(y * kWidth + x)] : 0xFFFFFFFFu;
    }
};

// A horizontal run of one colour on a row: [begin, end).
struct ColourRun {
    int begin;
    int end;
    uint32_t colour;
};

class FennothEndToEndTest : public apptest::XvfbFixture {
protected:
    void SetUp() override {
        apptest::XvfbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        for (const char* folder : {"home", "config/Oskeld/fennoth", "data", "cache", "files"}) {
            fs::create_directories(scratch.path / folder);
        }
        // No update check (the last one is less than a day old) and a
        // 1280 x 720 window.
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const long long stamp =
            std::chrono::duration_cast<std::chrono::duration<long long, std::ratio<1, 10'000'000>>>(now).count();
        writeFile(scratch.path / "config/Oskeld/fennoth/fennoth.config",
                  "{\"general\": {\"updateCheckTimestamp\": " + std::to_string(stamp) +
                      "}, \"mainWindow\": {\"width\": 1280, \"height\": 720}}");
    }

    // Starts `programPath` (the test build's viewer unless named) with
    // `argument` on its command line and the driver reading `script`, which
    // starts with `scriptText`; `extra` adds variables. The program checks
    // no leaks at exit (it unloads the graphics plug-in and Mesa with it);
    // its exit code is checked.
    void start(const fs::path& argument, const std::vector<std::pair<std::string, std::string>>& extra = {},
               const std::string& programPath = FENNOTH_SCRIPTED_PATH, const std::string& scriptText = "") {
        writeFile(script, scriptText);
        std::vector<std::pair<std::string, std::string>> variables = extra;
        variables.insert(variables.end(), {
            {"HOME", (scratch.path / "home").string()},
            {"XDG_DATA_HOME", (scratch.path / "data").string()},
            {"XDG_CACHE_HOME", (scratch.path / "cache").string()},
            {"FENNOTH_TEST_SCRIPT", script.string()},
            {"TEXCONV_STANDIN_LOG", converterLog.string()},
        });
        const char* asan = std::getenv("ASAN_OPTIONS");
        variables.emplace_back("ASAN_OPTIONS",
                               asan != nullptr ? std::string(asan) + ":detect_leaks=0" : "detect_leaks=0");
        std::vector<std::pair<std::string, std::optional<std::string>>> saved;
        for (const auto& [name, value] : variables) {
            const char* old = std::getenv(name.c_str());
            saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
            setenv(name.c_str(), value.c_str(), 1);
        }
        program = apptest::startOnDisplay({programPath, "-g", "zarn", argument.string()}, x.name,
                                          scratch.path / "config");
        for (const auto& [name, value] : saved) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        ASSERT_GT(program->pid, 0);
        ASSERT_TRUE(waitUntil([&] { return (window = apptest::findMappedWindow(x.display, kWidth, kHeight)) != 0; },
                              60s))
            << program->output;
    }

    // Polls every 20 ms until `done` holds or `limit` passes, reading the
    // program's output meanwhile.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            if (done()) {
                return true;
            }
            drainOutput(20);
        }
        return done();
    }
    // Appends what the program has written, waiting up to `ms` for the first bytes.
    void drainOutput(int ms) {
        pollfd p{program->out, POLLIN, 0};
        char buffer[65536];
        while (poll(&p, 1, ms) > 0) {
            const ssize_t n = read(program->out, buffer, sizeof buffer);
            if (n <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                return;
            }
            program->output.append(buffer, size_t(n));
            ms = 0;
        }
    }
    // Output logged after `from`.
    bool logged(const std::string& text, size_t from = 0) const {
        return program->output.find(text, from) != std::string::npos;
    }
    bool waitForLog(const std::string& text, size_t from = 0) {
        return waitUntil([&] { return logged(text, from); });
    }

    // Appends steps to the script, then a mark, and waits until the driver
    // has run them all.
    void run(const std::vector<std::string>& steps) {
        const std::string mark = post(steps);
        ASSERT_TRUE(waitForMark(mark)) << failure("script step " + mark);
    }
    // Appends steps and a mark without waiting for them (a step that blocks
    // the program until the test acts); the mark's name.
    std::string post(const std::vector<std::string>& steps) {
        const std::string mark = "m" + std::to_string(++marks);
        std::ofstream out(script, std::ios::app);
        for (const std::string& step : steps) {
            out << step << '\n';
        }
        out << "mark " << mark << '\n';
        return mark;
    }
    bool waitForMark(const std::string& mark) { return waitForLog("Test driver: mark " + mark + "\r\n"); }
    static std::string click(int px, int py) { return "click " + std::to_string(px) + " " + std::to_string(py); }
    static std::string move(std::pair<int, int> at) {
        return "move " + std::to_string(at.first) + " " + std::to_string(at.second);
    }

    Screen grab() {
        Screen screen{apptest::readPixels(x.display, window, 0, 0, kWidth, kHeight)};
        if (screen.pixels.size() != size_t(kWidth * kHeight)) {
            screen.pixels.assign(size_t(kWidth * kHeight), 0xFFFFFFFFu);
        }
        return screen;
    }
    // Saves the screen beside the test log and returns a note naming it and the program's output.
    std::string failure(const std::string& step) {
        std::error_code ignored;
        fs::create_directories(FENNOTH_TEST_LOG_DIR, ignored);
        const fs::path file = fs::path(FENNOTH_TEST_LOG_DIR) / ("fennoth_end_to_end." + std::to_string(++shots) + ".ppm");
        x.saveScreenshot(file);
        return "at " + step + ": screen saved to " + file.string() + "\n" + recentOutput();
    }
    // The program's last 30 lines, without its complaints about shader folders it cannot watch.
    std::string recentOutput() const {
        std::vector<std::string> lines;
        std::istringstream in(program->output);
        for (std::string line; std::getline(in, line);) {
            if (line.find("Cannot watch") == std::string::npos) {
                lines.push_back(line + "\n");
            }
        }
        std::string text;
        for (size_t i = lines.size() > 30 ? lines.size() - 30 : 0; i < lines.size(); ++i) {
            text += lines[i];
        }
        return text;
    }

    // Runs of the frame and button colours along the menu bar, right of the
    // channel toggles, on a row above the labels.
    std::vector<ColourRun> menuBarRuns(const Screen& screen) const {
        std::vector<ColourRun> runs;
        for (int px = 430; px < kWidth; ++px) {
            const uint32_t c = screen.at(px, 3);
            if (c != kFrameColour && c != kButtonColour) {
                continue;
            }
            if (!runs.empty() && runs.back().end == px && runs.back().colour == c) {
                ++runs.back().end;
            } else {
                runs.push_back({px, px + 1, c});
            }
        }
        return runs;
    }
    // The centre of the first menu-bar checkbox (a square frame), or nullopt.
    std::optional<int> checkboxX() {
        for (const ColourRun& run : menuBarRuns(grab())) {
            if (run.colour == kFrameColour && run.end - run.begin >= 16 && run.end - run.begin <= 22) {
                return (run.begin + run.end) / 2;
            }
        }
        return std::nullopt;
    }
    // The centre of the first menu-bar frame followed by a button (an index
    // input with its step buttons, or a combo with its arrow), or nullopt.
    std::optional<int> fieldX() {
        const std::vector<ColourRun> runs = menuBarRuns(grab());
        for (size_t i = 0; i + 1 < runs.size(); ++i) {
            if (runs[i].colour == kFrameColour && runs[i].end - runs[i].begin > 25 &&
                runs[i + 1].colour == kButtonColour && runs[i + 1].begin - runs[i].end <= 8) {
                return (runs[i].begin + runs[i].end) / 2;
            }
        }
        return std::nullopt;
    }

    // The shown image's bounds [left, right) x [top, bottom): from the image
    // area's centre outwards to its grey. Empty while the centre is grey.
    static std::array<int, 4> imageBounds(const Screen& s) {
        const auto grey = [&](int px, int py) { return coloursWithin(s.at(px, py), kAreaGrey, 1); };
        if (grey(kCentreX, kCentreY)) {
            return {0, 0, 0, 0};
        }
        int left = kCentreX;
        int right = kCentreX;
        int top = kCentreY;
        int bottom = kCentreY;
        while (left > 250 && !grey(left - 1, kCentreY)) --left;
        while (right < kWidth - 250 && !grey(right, kCentreY)) ++right;
        while (top > 22 && !grey(kCentreX, top - 1)) --top;
        while (bottom < kHeight - 22 && !grey(kCentreX, bottom)) ++bottom;
        return {left, top, right, bottom};
    }
    // The blocks that differ from `expected`: each block is read at nine
    // points spread over its inner half.
    static std::string blockMismatches(const Screen& s, const std::array<uint32_t, 16>& expected, int tolerance) {
        const auto [left, top, right, bottom] = imageBounds(s);
        if (right - left < 64 || bottom - top < 64) {
            return "no image shown";
        }
        std::string mismatches;
        for (int block = 0; block < 16; ++block) {
            const int w = right - left;
            const int h = bottom - top;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int px = left + (2 * (block % 4) + 1) * w / 8 + dx * w / 32;
                    const int py = top + (2 * (block / 4) + 1) * h / 8 + dy * h / 32;
                    const uint32_t pixel = s.at(px, py);
                    if (!coloursWithin(pixel, expected[size_t(block)], tolerance)) {
                        char text[96];
                        std::snprintf(text, sizeof text, "block %d at %d,%d: %06X, expected %06X\n", block, px, py,
                                      pixel, expected[size_t(block)]);
                        mismatches += text;
                        dx = dy = 2;
                    }
                }
            }
        }
        return mismatches;
    }
    // Waits until the window shows `surface` of `file`, the pointer resting aside.
    void expectSurface(const fs::path& file, const Surface& surface, int tolerance, const std::string& step) {
        const auto expected = decodedBlocks(file, surface);
        ASSERT_TRUE(expected) << file;
        ASSERT_NO_FATAL_FAILURE(run({move(kRest)}));
        std::string mismatches;
        const bool shown = waitUntil([&] { return (mismatches = blockMismatches(grab(), *expected, tolerance)).empty(); },
                                     20s);
        EXPECT_TRUE(shown) << mismatches << failure(step);
    }

    // Drops `file` on the image area and waits until its document is adopted
    // and its value ranges are in.
    void dropAndWait(const fs::path& file) {
        const size_t from = program->output.size();
        ASSERT_NO_FATAL_FAILURE(run({move({kCentreX, kCentreY}), "drop " + file.string()}));
        ASSERT_TRUE(waitForLog("Document adopted: " + file.string() + "\r\n", from)) << failure("drop " + file.string());
        const size_t adopted = program->output.find("Document adopted: " + file.string(), from);
        ASSERT_TRUE(waitUntil([&] {
            const size_t ranges = program->output.find("Value ranges of ", adopted);
            return ranges != std::string::npos && program->output.find(" in\r\n", ranges) != std::string::npos;
        })) << failure("value ranges of " + file.string());
        // Frames drawn after the adoption (the menu bar follows the new
        // document from the next frame on), with the pointer aside.
        ASSERT_NO_FATAL_FAILURE(run({move(kRest), move(kRest), move(kRest)}));
    }

    // Shows one surface: when the menu bar's group has its "all" box ticked
    // (no editable field beside it), unticks it.
    void showOneSurface(const std::string& step) {
        std::optional<int> box;
        ASSERT_TRUE(waitUntil([&] { return (box = checkboxX()).has_value(); }, 10s))
            << failure(step + ": the menu bar's checkbox");
        if (fieldX()) {
            return;
        }
        ASSERT_NO_FATAL_FAILURE(run({click(*box, 10), move(kRest)}));
        ASSERT_TRUE(waitUntil([&] { return fieldX().has_value(); }, 10s)) << failure(step + ": unticking");
    }
    // Enters `index` in the menu bar's index field: a click selects its text,
    // which the typed digits replace; Return leaves the field.
    void enterIndex(int index, const std::string& step) {
        const std::optional<int> field = fieldX();
        ASSERT_TRUE(field) << failure(step + ": the menu bar's field");
        ASSERT_NO_FATAL_FAILURE(run({click(*field, 10), "text " + std::to_string(index), "key Return", move(kRest)}));
    }

    // Chooses face `face` (+X, -X, +Y, -Y, +Z, -Z) in the menu bar's face
    // combo: its list opens below it, the shown face highlighted, one text
    // line (and spacing) per face.
    void chooseFace(int face) {
        const std::optional<int> combo = fieldX();
        ASSERT_TRUE(combo) << failure("the face combo");
        ASSERT_NO_FATAL_FAILURE(run({click(*combo, 10), move(kRest)}));
        int top = -1;
        int bottom = -1;
        ASSERT_TRUE(waitUntil([&] {
            const Screen s = grab();
            top = bottom = -1;
            for (int py = 22; py < 200; ++py) {
                if (s.at(*combo, py) == kHighlightColour) {
                    top = top < 0 ? py : top;
                    bottom = py + 1;
                }
            }
            return top >= 0;
        }, 10s)) << failure("the face list");
        ASSERT_NO_FATAL_FAILURE(run({click(*combo, (top + bottom) / 2 + face * (bottom - top)), move(kRest)}));
    }

    // A line of text on screen: rows [top, bottom).
    struct TextLine {
        int top;
        int bottom;
        int centre() const { return (top + bottom) / 2; }
    };
    // Whether a pixel belongs to the interface's text: a light grey.
    static bool isText(uint32_t c) {
        const int r = int(c >> 16 & 0xFF);
        const int g = int(c >> 8 & 0xFF);
        const int b = int(c & 0xFF);
        return std::min({r, g, b}) >= 0xA0 && std::max({r, g, b}) - std::min({r, g, b}) <= 8;
    }
    // The lines of text in columns [x0, x1) from row `fromY` down.
    static std::vector<TextLine> textLines(const Screen& s, int x0, int x1, int fromY) {
        std::vector<TextLine> lines;
        for (int py = fromY; py < kHeight; ++py) {
            bool text = false;
            for (int px = x0; px < x1 && !text; ++px) {
                text = isText(s.at(px, py));
            }
            if (!text) {
                continue;
            }
            if (!lines.empty() && lines.back().bottom == py) {
                ++lines.back().bottom;
            } else {
                lines.push_back({py, py + 1});
            }
        }
        return lines;
    }
    // With the pointer on the File menu's "Export As..." (`item`), the
    // submenu's "DDS" beside it: the first text right of the item's
    // highlight on the item's rows, or nullopt while the submenu is not shown.
    static std::optional<std::pair<int, int>> ddsItem(const Screen& s, const TextLine& item) {
        int highlightEnd = -1;
        for (int py = item.top; py < item.bottom; ++py) {
            for (int px = 0; px < kWidth / 2; ++px) {
                if (s.at(px, py) == kMenuHoverColour) {
                    highlightEnd = std::max(highlightEnd, px + 1);
                }
            }
        }
        if (highlightEnd < kFileMenu.first) {
            return std::nullopt;
        }
        for (int px = highlightEnd; px < highlightEnd + 100; ++px) {
            for (int py = item.top; py < item.bottom; ++py) {
                if (isText(s.at(px, py))) {
                    return std::pair{px + 8, item.centre()};
                }
            }
        }
        return std::nullopt;
    }

    enum class FileItem { ExportDds, Exit };
    // Opens the File menu and chooses File > Export As... > DDS or File >
    // Exit, each step waiting for its effect on screen: the File menu's items
    // (Open, Export As..., Exit) are its first three lines of text, and "DDS"
    // is the text beside the hovered "Export As...". Then waits for `done`
    // (the program may have ended by then). A walk that missed a step is
    // closed by a click aside and tried again, up to three times.
    bool throughFileMenu(FileItem item, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (walkFileMenu(item) && waitUntil(done, 10s)) {
                return true;
            }
            if (HasFatalFailure()) {
                return false;
            }
            std::fprintf(stderr, "The File menu missed a step; trying again\n");
            run({click(kRest.first, kRest.second)});
            if (HasFatalFailure()) {
                return false;
            }
        }
        return false;
    }
    bool walkFileMenu(FileItem item) {
        run({click(kFileMenu.first, kFileMenu.second), move(kRest)});
        // The open menu's title is highlighted; the menu itself is measured
        // in its first frame and drawn from the next.
        if (HasFatalFailure() ||
            !waitUntil([&] { return grab().at(kFileMenu.first, 3) == kHighlightColour; }, 5s)) {
            return false;
        }
        run({move(kRest), move(kRest)});
        const std::vector<TextLine> lines = textLines(grab(), 4, 2 * kFileMenu.first + 10, 20);
        if (HasFatalFailure() || lines.size() < 3) {
            return false;
        }
        const int left = kFileMenu.first + 10;
        if (item == FileItem::Exit) {
            run({move({left, lines[2].centre()}), click(left, lines[2].centre())});
            return !HasFatalFailure();
        }
        run({move({left, lines[1].centre()}), move({left, lines[1].centre()})});
        std::optional<std::pair<int, int>> dds;
        if (HasFatalFailure() || !waitUntil([&] { return (dds = ddsItem(grab(), lines[1])).has_value(); }, 5s)) {
            return false;
        }
        run({move(*dds), move(*dds), click(dds->first, dds->second)});
        return !HasFatalFailure();
    }
    // Runs of `colour` on row `py` between x0 and x1.
    static std::vector<ColourRun> runsOf(const Screen& s, int py, uint32_t colour, int x0 = 0, int x1 = kWidth) {
        std::vector<ColourRun> runs;
        for (int px = x0; px < x1; ++px) {
            if (s.at(px, py) != colour) {
                continue;
            }
            if (!runs.empty() && runs.back().end == px) {
                ++runs.back().end;
            } else {
                runs.push_back({px, px + 1, colour});
            }
        }
        return runs;
    }
    // The first place (top to bottom) of a run of `colour` at least
    // `minWidth` wide below the menu bar: the run's centre, or nullopt.
    static std::optional<std::pair<int, int>> findRun(const Screen& s, uint32_t colour, int minWidth,
                                                      int fromY = 30) {
        for (int py = fromY; py < kHeight - 30; ++py) {
            for (const ColourRun& run : runsOf(s, py, colour)) {
                if (run.end - run.begin >= minWidth) {
                    return std::pair{(run.begin + run.end) / 2, py};
                }
            }
        }
        return std::nullopt;
    }
    // Clicks the bottom row's first button of the dialog (which shows its
    // whole content; its buttons sit on its last line). With `posted` the
    // click is only posted, its mark's name stored there.
    void clickLastDialogButton(const std::string& step, std::string* posted = nullptr) {
        // Frames with the pointer aside, so that no button is drawn hovered.
        ASSERT_NO_FATAL_FAILURE(run({move(kRest), move(kRest), move(kRest)}));
        std::optional<std::pair<int, int>> button;
        ASSERT_TRUE(waitUntil([&] {
            const Screen s = grab();
            button.reset();
            for (int py = kHeight - 30; py > 30 && !button; --py) {
                for (const ColourRun& run : runsOf(s, py, kDialogButtonColour)) {
                    if (run.end - run.begin >= 30) {
                        button = std::pair{(run.begin + run.end) / 2, py};
                        break;
                    }
                }
            }
            return button.has_value();
        }, 10s)) << failure(step);
        if (posted != nullptr) {
            *posted = post({click(button->first, button->second), move(kRest)});
            return;
        }
        ASSERT_NO_FATAL_FAILURE(run({click(button->first, button->second), move(kRest)}));
    }
    // File > Export As... > DDS; the format list's row `formatRow` chosen
    // (the list shows eight rows, the first highlighted; three wheel steps
    // scroll it by 195 pixels, five text heights each); Export; Close once
    // the converter's output file exists.
    // File > Export As... > DDS, then waits for the dialog's form: the
    // format combo's place, once it stays there over a few frames.
    void openExportForm(std::optional<std::pair<int, int>>& combo) {
        ASSERT_TRUE(throughFileMenu(FileItem::ExportDds,
                                    [&] { return (combo = findRun(grab(), kDialogFrameColour, 60)).has_value(); }))
            << failure("the export dialog's format combo");
        // The dialog grows and is centred again once the converter has been
        // looked for and the form replaces the waiting line.
        ASSERT_NO_FATAL_FAILURE(waitForStableCombo(combo));
    }
    void waitForStableCombo(std::optional<std::pair<int, int>>& combo) {
        ASSERT_TRUE(waitUntil([&] {
            const auto before = findRun(grab(), kDialogFrameColour, 60);
            run({move(kRest), move(kRest), move(kRest)});
            combo = findRun(grab(), kDialogFrameColour, 60);
            return before.has_value() && before == combo;
        }, 10s)) << failure("the export dialog's format combo in its place");
    }
    void exportDds(int formatRow, const std::string& outputName) {
        std::optional<std::pair<int, int>> combo;
        ASSERT_NO_FATAL_FAILURE(openExportForm(combo));
        ASSERT_NO_FATAL_FAILURE(run({click(combo->first, combo->second), move(kRest)}));
        int top = -1;
        int bottom = -1;
        ASSERT_TRUE(waitUntil([&] {
            const Screen s = grab();
            top = bottom = -1;
            for (int py = combo->second + 8; py < combo->second + 60; ++py) {
                if (s.at(combo->first, py) == kHighlightColour) {
                    top = top < 0 ? py : top;
                    bottom = py + 1;
                }
            }
            return top >= 0;
        }, 10s)) << failure("the format list");
        const int pitch = bottom - top;
        const int row = (top + bottom) / 2 + formatRow * pitch - 3 * 5 * (pitch - 4);
        ASSERT_NO_FATAL_FAILURE(run({move({combo->first, (top + bottom) / 2 + pitch}), "wheel -3",
                                     move({combo->first, (top + bottom) / 2 + pitch}), click(combo->first, row),
                                     move(kRest)}));
        // The list closes on the choice; the buttons are read after that.
        ASSERT_TRUE(waitUntil([&] { return grab().at(combo->first, combo->second) == kDialogFrameColour; }, 10s))
            << failure("the format list closing");
        ASSERT_NO_FATAL_FAILURE(clickLastDialogButton("the Export button"));
        const fs::path output = fs::path(files) / outputName;
        ASSERT_TRUE(waitUntil([&] { return fs::exists(output) && fs::exists(converterLog); }, 30s))
            << failure("the converter's output");
        ASSERT_NO_FATAL_FAILURE(clickLastDialogButton("the Close button"));
        ASSERT_TRUE(waitUntil([&] { return !modalShown(grab()); }, 10s)) << failure("closing the export dialog");
    }

    // Whether a modal dialog is open: it dims everything behind it.
    static bool modalShown(const Screen& s) { return s.at(kMenuBarEnd.first, kMenuBarEnd.second) != kMenuBarColour; }

    // A modal dialog's button ("Ok", "Close"): the widest run of its colour
    // below the menu bar, or nullopt.
    std::optional<std::pair<int, int>> dialogButton() {
        const Screen s = grab();
        std::optional<std::pair<int, int>> found;
        // The panels' own buttons have the same colour.
        if (!modalShown(s)) {
            return found;
        }
        int widest = 0;
        for (int py = 40; py < kHeight - 40; py += 2) {
            for (int px = 0, begin = -1; px <= kWidth; ++px) {
                const bool button = px < kWidth && s.at(px, py) == kDialogButtonColour;
                if (button && begin < 0) {
                    begin = px;
                } else if (!button && begin >= 0) {
                    if (px - begin > widest) {
                        widest = px - begin;
                        found = std::pair{(begin + px) / 2, py};
                    }
                    begin = -1;
                }
            }
        }
        return widest >= 30 ? found : std::nullopt;
    }
    // Waits for `message` in the log and the error dialog on screen, then
    // dismisses it.
    void expectErrorDialog(const std::string& message, size_t from) {
        ASSERT_TRUE(waitForLog(message, from)) << failure("message " + message);
        ASSERT_NO_FATAL_FAILURE(run({move(kRest)}));
        std::optional<std::pair<int, int>> ok;
        ASSERT_TRUE(waitUntil([&] { return (ok = dialogButton()).has_value(); }, 10s)) << failure("dialog " + message);
        ASSERT_NO_FATAL_FAILURE(run({click(ok->first, ok->second), move(kRest)}));
        ASSERT_TRUE(waitUntil([&] { return !dialogButton().has_value(); }, 10s)) << failure("dismissing " + message);
    }

    // The stand-in converters the program runs now: its children named as the tool.
    std::vector<pid_t> runningTools() const {
        std::vector<pid_t> tools;
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            // /proc/PID/stat: "pid (comm) state ppid ..."
            const std::string stat = readFile(entry.path() / "stat");
            const size_t close = stat.rfind(')');
            if (close == std::string::npos || stat.find("(" + std::string(directxtex::kToolName) + ")") == std::string::npos) {
                continue;
            }
            std::istringstream rest(stat.substr(close + 1));
            char state = 0;
            pid_t parent = 0;
            rest >> state >> parent;
            if (parent == program->pid && state != 'Z') {
                tools.push_back(pid_t(std::stol(name)));
            }
        }
        return tools;
    }
    // Waits for a stand-in converter to run and remembers it, so that the
    // test ends it should the program not.
    void waitForRunningTool(const std::string& step) {
        ASSERT_TRUE(waitUntil([&] { return !runningTools().empty(); }, 30s)) << failure(step);
        for (const pid_t tool : runningTools()) {
            startedTools.push_back(tool);
        }
    }
    // Asks the program to close its window, as a window manager's close
    // button does (WM_DELETE_WINDOW).
    void closeWindow() {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(x.display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(x.display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(x.display, window, False, NoEventMask, &event);
        XFlush(x.display);
    }
    void TearDown() override {
        for (const pid_t tool : startedTools) {
            if (readFile(fs::path("/proc") / std::to_string(tool) / "comm").starts_with(directxtex::kToolName)) {
                ::kill(tool, SIGKILL);
            }
        }
        apptest::XvfbFixture::TearDown();
    }

    // An sRGB PNG of a random colour shows that colour (the value it
    // stores) at the window's centre; a 64 x 64 image with a colour per side
    // on its border texels, fitted, shows each border whole: as wide on
    // screen as a texel.
    void expectStoredColourAndWholeBorders() {
        std::random_device seed;
        std::mt19937 random(seed());
        const uint32_t colour = random() & 0xFFFFFF;
        const fs::path png = files / "random colour.png";
        ASSERT_NO_FATAL_FAILURE(writeUniformPng(png, colour));
        ASSERT_NO_FATAL_FAILURE(dropAndWait(png));
        uint32_t shown = 0;
        const bool same = waitUntil([&] { return coloursWithin(shown = grab().at(kCentreX, kCentreY), colour, 1); }, 10s);
        char text[64];
        std::snprintf(text, sizeof text, "shows %06X for %06X", shown, colour);
        EXPECT_TRUE(same) << text << "\n" << failure("the sRGB PNG's colour");

        const fs::path bordered = files / "bordered.dds";
        ASSERT_NO_FATAL_FAILURE(writeBorderedDds(bordered));
        ASSERT_NO_FATAL_FAILURE(dropAndWait(bordered));
        std::string missing;
        const bool whole = waitUntil([&] {
            const Screen screen = grab();
            missing = borderMismatches(screen);
            return missing.empty();
        }, 10s);
        EXPECT_TRUE(whole) << missing << failure("the fitted image's border texels");
    }
    // Each side's border as the last run of the image's colours from the
    // centre outwards (up to the image area's edge), at least a texel wide;
    // what differs.
    static std::string borderMismatches(const Screen& s) {
        const auto [left, top, right, bottom] = imageBounds(s);
        if (right - left < kSide || bottom - top < kSide) {
            return "no image shown\n";
        }
        const int texel = std::min(right - left, bottom - top) / int(kSide);
        struct Side {
            const char* name;
            uint32_t colour;
            int dx, dy;
        };
        const Side sides[] = {{"top", kTopBorder, 0, -1},
                              {"bottom", kBottomBorder, 0, 1},
                              {"left", kLeftBorder, -1, 0},
                              {"right", kRightBorder, 1, 0}};
        std::string mismatches;
        for (const Side& side : sides) {
            const auto ofImage = [](uint32_t pixel) {
                return std::ranges::any_of(std::array{kInside, kTopBorder, kBottomBorder, kLeftBorder, kRightBorder},
                                           [&](uint32_t c) { return coloursWithin(pixel, c, 1); });
            };
            int run = 0;
            uint32_t last = 0;
            for (int px = kCentreX - 4, py = kCentreY - 4; ofImage(s.at(px, py)); px += side.dx, py += side.dy) {
                const uint32_t pixel = s.at(px, py);
                run = coloursWithin(pixel, last, 1) ? run + 1 : 1;
                last = pixel;
            }
            if (!coloursWithin(last, side.colour, 1) || run < texel - 1) {
                char text[128];
                std::snprintf(text, sizeof text, "%s border: %d pixels of %06X, expected %d of %06X\n", side.name, run,
                              last, texel, side.colour);
                mismatches += text;
            }
        }
        return mismatches;
    }

    apptest::ScratchFolder scratch;
    std::vector<pid_t> startedTools;
    fs::path script = scratch.path / "script.txt";
    fs::path converterLog = scratch.path / "texconv.log";
    fs::path files = scratch.path / "files";
    std::unique_ptr<apptest::Child> program;
    ::Window window = 0;
    int marks = 0;
    int shots = 0;
};

TEST_F(FennothEndToEndTest, OpensEveryKindOfFileByDropInOneRun) {
    const fs::path bc7 = files / "bc7 mips.dds";
    writeBc7Dds(bc7);
    auto cubeTexture = viewer_test::makeTexture(pixtype::Format::R8G8B8A8_UNORM, kSide, kSide, 1, 1, 1, true);
    fillRgba(cubeTexture, 1, 6, 1);
    writeDds(files / "cube.dds", cubeTexture);
    auto volumeTexture = viewer_test::makeTexture(pixtype::Format::R8G8B8A8_UNORM, kSide, kSide, 4);
    fillRgba(volumeTexture, 1, 1, 4);
    writeDds(files / "volume.dds", volumeTexture);
    auto arrayTexture = viewer_test::makeTexture(pixtype::Format::R8G8B8A8_UNORM, kSide, kSide, 1, 1, 2);
    fillRgba(arrayTexture, 2, 1, 1);
    writeDds(files / "array.dds", arrayTexture);
    writePng(files / "blocks.png");
    writeJpeg(files / "blocks.jpg");
    writeTiff(files / "blocks.tif");
    writeTga(files / "blocks.tga");
    writeBmp(files / "blocks.bmp");
    writeKtx(files / "blocks.ktx");
    writeExr(files / "blocks.exr");
    const std::string bc7Bytes = readFile(bc7);
    writeFile(files / "truncated.dds", bc7Bytes.substr(0, 128 + 148 + 1024));
    writeFile(files / "garbage.png", std::string(300, 'g'));
    // No reader knows the extension, and none takes the bytes by their signature.
    writeFile(files / "unknown.xyz", std::string(300, 'x'));
    if (HasFatalFailure()) {
        return;
    }

    // The missing file named on the command line shows its message; the
    // first drop then opens.
    const fs::path missing = files / "missing.png";
    ASSERT_NO_FATAL_FAILURE(start(missing));
    ASSERT_NO_FATAL_FAILURE(expectErrorDialog("File '" + missing.string() + "' not found.", 0));

    // Single-surface files, each shown as its readers decode it.
    const std::pair<const char*, int> flat[] = {{"blocks.png", 1}, {"blocks.jpg", 3}, {"blocks.tif", 1},
                                                {"blocks.tga", 1}, {"blocks.bmp", 1}, {"blocks.ktx", 1},
                                                {"blocks.exr", 1}};
    for (const auto& [name, tolerance] : flat) {
        ASSERT_NO_FATAL_FAILURE(dropAndWait(files / name));
        ASSERT_NO_FATAL_FAILURE(expectSurface(files / name, {}, tolerance, name));
    }

    ASSERT_NO_FATAL_FAILURE(expectStoredColourAndWholeBorders());

    // Mip 2 of the BC7 texture, depth slice 3 of the volume and array slice 1,
    // entered in the menu bar's index field.
    struct Chosen {
        const char* name;
        int index;
        Surface surface;
    };
    const Chosen chosen[] = {{"bc7 mips.dds", 2, {0, 0, 2, 0}}, {"volume.dds", 3, {0, 0, 0, 3}},
                             {"array.dds", 1, {1, 0, 0, 0}}};
    for (const Chosen& c : chosen) {
        ASSERT_NO_FATAL_FAILURE(dropAndWait(files / c.name));
        ASSERT_NO_FATAL_FAILURE(showOneSurface(c.name));
        ASSERT_NO_FATAL_FAILURE(expectSurface(files / c.name, {}, 1, c.name));
        ASSERT_NO_FATAL_FAILURE(enterIndex(c.index, c.name));
        ASSERT_NO_FATAL_FAILURE(expectSurface(files / c.name, c.surface, 1, std::string(c.name) + " chosen"));
    }

    ASSERT_NO_FATAL_FAILURE(dropAndWait(files / "cube.dds"));
    ASSERT_NO_FATAL_FAILURE(showOneSurface("cube.dds"));
    ASSERT_NO_FATAL_FAILURE(expectSurface(files / "cube.dds", {}, 1, "cube.dds"));
    ASSERT_NO_FATAL_FAILURE(chooseFace(3));
    ASSERT_NO_FATAL_FAILURE(expectSurface(files / "cube.dds", {0, 3, 0, 0}, 1, "cube.dds face -Y"));

    // Files that cannot be shown whole, or at all, each show their message;
    // the file dropped next opens.
    struct Broken {
        const char* name;
        std::string message;
        const char* next;
    };
    const Broken broken[] = {
        {"truncated.dds",
         "Expected the file to have 5488 bytes of texture data, but only had 1152 bytes. Attempting to show as much "
         "of the image as possible.",
         "blocks.png"},
        {"garbage.png", "File '" + (files / "garbage.png").string() + "' is damaged or is not a PNG file.",
         "blocks.tga"},
        {"unknown.xyz", "File format '.xyz' not supported", "blocks.bmp"},
    };
    for (const Broken& b : broken) {
        const size_t from = program->output.size();
        ASSERT_NO_FATAL_FAILURE(run({move({kCentreX, kCentreY}), "drop " + (files / b.name).string()}));
        ASSERT_NO_FATAL_FAILURE(expectErrorDialog(b.message, from));
        ASSERT_NO_FATAL_FAILURE(dropAndWait(files / b.next));
        ASSERT_NO_FATAL_FAILURE(expectSurface(files / b.next, {}, 1, std::string(b.next) + " after " + b.name));
    }

    // The PNG exported to R8G8B8A8_UNORM through the dialog and the stand-in
    // converter beside the program.
    ASSERT_NO_FATAL_FAILURE(dropAndWait(files / "blocks.png"));
    const auto& formatRows = ui::DDSExportDialog::formatRows();
    const auto unorm8 = std::find(formatRows.begin(), formatRows.end(), 28u); // DXGI R8G8B8A8_UNORM
    ASSERT_NE(unorm8, formatRows.end());
    ASSERT_NO_FATAL_FAILURE(exportDds(int(unorm8 - formatRows.begin()), "blocks_output.dds"));
    const std::string argv = readFile(converterLog);
    EXPECT_NE(argv.find(R"("-f","R8G8B8A8_UNORM")"), std::string::npos) << argv;
    EXPECT_NE(argv.find("\"" + (files / "blocks.png").string() + "\"]"), std::string::npos) << argv;
    std::ifstream exported(files / "blocks_output.dds", std::ios::binary);
    DdsLoader reader;
    ASSERT_TRUE(reader.canLoad(exported));
    reader.load(exported, 0);
    ImageLoadResult png = ImageLoader::loadFile(files / "blocks.png", {}, 0);
    ASSERT_TRUE(png && *png != nullptr);
    ASSERT_EQ(reader.textures.size(), 1u);
    const hostimg::TextureView out(reader.textures[0].texture);
    const hostimg::TextureView in((*png)->textures[0].texture);
    EXPECT_EQ(out.format(), in.format());
    const hostimg::UniqueTexture& outTexture = reader.textures[0].texture;
    const hostimg::UniqueTexture& inTexture = (*png)->textures[0].texture;
    const auto outBytes = outTexture.surfaceData<uint8_t>(0, 0, 0);
    const auto inBytes = inTexture.surfaceData<uint8_t>(0, 0, 0);
    EXPECT_TRUE(std::equal(outBytes.begin(), outBytes.end(), inBytes.begin(), inBytes.end()));

    // KTX files go to the converter through a temporary input named after
    // each document: each output takes its document's name, and neither
    // replaces the other.
    fs::copy_file(files / "blocks.ktx", files / "tiles.ktx");
    fs::copy_file(files / "blocks.ktx", files / "bricks.ktx");
    for (const char* name : {"tiles.ktx", "bricks.ktx"}) {
        const std::string stem = fs::path(name).stem().string();
        ASSERT_NO_FATAL_FAILURE(dropAndWait(files / name));
        ASSERT_NO_FATAL_FAILURE(exportDds(int(unorm8 - formatRows.begin()), stem + "_output.dds"));
        std::istringstream runs(readFile(converterLog));
        std::string last;
        for (std::string line; std::getline(runs, line);) {
            last = line;
        }
        EXPECT_NE(last.find("/" + stem + ".dds\"]"), std::string::npos) << last;
        EXPECT_EQ(last.find(files.string() + "/" + name), std::string::npos) << last;
    }
    EXPECT_TRUE(fs::exists(files / "tiles_output.dds"));
    EXPECT_TRUE(fs::exists(files / "bricks_output.dds"));
    EXPECT_FALSE(fs::exists(files / "MyTempInput_output.dds"));

    // File > Exit ends the program with exit code 0.
    int status = -1;
    const bool exited = throughFileMenu(FileItem::Exit, [&] {
        return waitpid(program->pid, &status, WNOHANG) == program->pid;
    });
    ASSERT_TRUE(exited) << failure("exit");
    program->pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << recentOutput();
}

// A converter that never ends: the progress page's Cancel kills it and the
// form comes back; closing the window while another one runs ends the
// program at once with exit code 0, the tool killed.
TEST_F(FennothEndToEndTest, AHungConverterIsCancelledAndDoesNotHoldTheExit) {
    const fs::path png = files / "blocks.png";
    writePng(png);
    ASSERT_NO_FATAL_FAILURE(start(png, {{"TEXCONV_STANDIN_HANG", "1"}}));
    ASSERT_TRUE(waitForLog("Document adopted: " + png.string() + "\r\n")) << failure("opening " + png.string());

    std::optional<std::pair<int, int>> combo;
    ASSERT_NO_FATAL_FAILURE(openExportForm(combo));
    ASSERT_NO_FATAL_FAILURE(clickLastDialogButton("the Export button"));
    ASSERT_NO_FATAL_FAILURE(waitForRunningTool("the first hung converter"));
    // The tool starts before the frame that swaps the form for the progress page.
    EXPECT_TRUE(waitUntil([&] { return !findRun(grab(), kDialogFrameColour, 60).has_value(); }, 10s))
        << failure("the progress page");
    ASSERT_NO_FATAL_FAILURE(clickLastDialogButton("the progress page's Cancel button"));
    ASSERT_TRUE(waitUntil([&] { return runningTools().empty(); }, 30s)) << failure("the cancelled converter");
    ASSERT_NO_FATAL_FAILURE(waitForStableCombo(combo));

    ASSERT_NO_FATAL_FAILURE(clickLastDialogButton("the Export button again"));
    ASSERT_NO_FATAL_FAILURE(waitForRunningTool("the second hung converter"));
    const std::vector<pid_t> hung = runningTools();
    closeWindow();
    // An upper bound on the wait for the exit, not a measurement: a program
    // that waited for the hung converter would never end, while a sanitizer
    // build on a loaded machine can take seconds to tear down.
    int status = -1;
    const bool exited = waitUntil([&] { return waitpid(program->pid, &status, WNOHANG) == program->pid; }, 30s);
    ASSERT_TRUE(exited) << failure("closing the window during a conversion");
    program->pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << recentOutput();
    for (const pid_t tool : hung) {
        EXPECT_FALSE(readFile(fs::path("/proc") / std::to_string(tool) / "comm").starts_with(directxtex::kToolName))
            << "the converter " << tool << " still runs";
    }
}

// An export onto an earlier output asks first (the suite's replace question,
// here a stand-in zenity that waits for the test's answer): until the answer
// the earlier output stays as it was and no converter runs; Cancel keeps it.
// Replace and then Cancel while the converter is writing its output leaves
// the earlier output as it was too, and nothing else in the folder.
TEST_F(FennothEndToEndTest, AnEarlierOutputStaysUntilReplacedAndThroughACancelledExport) {
    const fs::path bin = scratch.path / "bin";
    fs::create_directories(bin);
    writeFile(bin / "zenity", "#!/bin/sh\n"
                              "dir=$(dirname \"$0\")\n"
                              "printf '%s\\n' \"$@\" > \"$dir/question.tmp\" && mv \"$dir/question.tmp\" \"$dir/question\"\n"
                              "while [ ! -f \"$dir/answer\" ]; do sleep 0.05; done\n"
                              "code=$(cat \"$dir/answer\")\n"
                              "rm -f \"$dir/answer\" \"$dir/question\"\n"
                              "exit \"$code\"\n");
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    const auto answer = [&](const char* code) {
        writeFile(bin / "answer.tmp", code);
        fs::rename(bin / "answer.tmp", bin / "answer");
    };
    const fs::path png = files / "blocks.png";
    const fs::path earlier = files / "blocks_output.dds";
    writePng(png);
    writeFile(earlier, "earlier export");
    const char* path = std::getenv("PATH");
    ASSERT_NO_FATAL_FAILURE(start(png, {{"PATH", bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")},
                                        {"TEXCONV_STANDIN_HANG", "partial"}}));
    ASSERT_TRUE(waitForLog("Document adopted: " + png.string() + "\r\n")) << failure("opening " + png.string());

    // The question holds the program until it is answered: the clicks are
    // posted, and their marks come after the answer.
    std::optional<std::pair<int, int>> combo;
    ASSERT_NO_FATAL_FAILURE(openExportForm(combo));
    std::string clicked;
    ASSERT_NO_FATAL_FAILURE(clickLastDialogButton("the Export button", &clicked));
    ASSERT_TRUE(waitUntil([&] { return fs::exists(bin / "question"); })) << failure("the replace question");
    EXPECT_NE(readFile(bin / "question").find("blocks_output.dds already exists."), std::string::npos)
        << readFile(bin / "question");
    EXPECT_EQ(readFile(earlier), "earlier export");
    EXPECT_FALSE(fs::exists(converterLog)) << "the converter ran before the answer";
    answer("1");
    ASSERT_TRUE(waitForMark(clicked)) << failure("the answer Cancel");
    ASSERT_NO_FATAL_FAILURE(waitForStableCombo(combo));
    EXPECT_EQ(readFile(earlier), "earlier export");
    EXPECT_FALSE(fs::exists(converterLog)) << "the converter ran after Cancel";

    ASSERT_NO_FATAL_FAILURE(clickLastDialogButton("the Export button again", &clicked));
    ASSERT_TRUE(waitUntil([&] { return fs::exists(bin / "question"); })) << failure("the second replace question");
    answer("0");
    ASSERT_TRUE(waitForMark(clicked)) << failure("the answer Replace");
    ASSERT_NO_FATAL_FAILURE(waitForRunningTool("the converter"));
    // The logged command line names the folder the converter writes into;
    // half of its output is there when it hangs.
    ASSERT_TRUE(waitForLog("Converter command line: ")) << failure("the logged command line");
    const size_t line = program->output.find("Converter command line: ");
    const size_t from = program->output.find(" -o ", line) + 4;
    const fs::path toolFolder = program->output.substr(from, program->output.find(" -y ", from) - from);
    EXPECT_NE(toolFolder, files);
    ASSERT_TRUE(waitUntil([&] { return fs::exists(toolFolder / "blocks_output.dds"); }))
        << failure("the converter writing into " + toolFolder.string());
    EXPECT_EQ(readFile(earlier), "earlier export");
    EXPECT_TRUE(waitUntil([&] { return !findRun(grab(), kDialogFrameColour, 60).has_value(); }, 10s))
        << failure("the progress page");
    ASSERT_NO_FATAL_FAILURE(clickLastDialogButton("the progress page's Cancel button"));
    ASSERT_TRUE(waitUntil([&] { return runningTools().empty(); }, 30s)) << failure("the cancelled converter");
    ASSERT_NO_FATAL_FAILURE(waitForStableCombo(combo));
    EXPECT_EQ(readFile(earlier), "earlier export");
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(files)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"blocks.png", "blocks_output.dds"}));
    EXPECT_FALSE(fs::exists(toolFolder.parent_path())) << "the converter's private folder is left behind";
}

// The opened file replaced on disk (by another image, as a new file renamed
// over it) and then deleted: each Export As... > DDS says that the file
// changed since it was opened and runs no converter, so no output is made
// from a file other than the one shown.
TEST_F(FennothEndToEndTest, AFileChangedOrDeletedSinceItWasOpenedIsNotExported) {
    const fs::path png = files / "blocks.png";
    writePng(png);
    ASSERT_NO_FATAL_FAILURE(start(png));
    ASSERT_TRUE(waitForLog("Document adopted: " + png.string() + "\r\n")) << failure("opening " + png.string());
    const std::string message = "File '" + png.string() + "' changed since it was opened; open it again to export it.";

    writeJpeg(files / "other.png.tmp");
    fs::rename(files / "other.png.tmp", png);
    std::optional<std::pair<int, int>> combo;
    ASSERT_NO_FATAL_FAILURE(openExportForm(combo));
    ASSERT_NO_FATAL_FAILURE(clickLastDialogButton("the Export button"));
    ASSERT_TRUE(waitForLog(message)) << failure("the changed file's message");
    const size_t first = program->output.find(message);

    fs::remove(png);
    ASSERT_NO_FATAL_FAILURE(waitForStableCombo(combo));
    ASSERT_NO_FATAL_FAILURE(clickLastDialogButton("the Export button again"));
    ASSERT_TRUE(waitForLog(message, first + message.size())) << failure("the deleted file's message");
    EXPECT_FALSE(fs::exists(converterLog)) << readFile(converterLog);
    EXPECT_FALSE(fs::exists(files / "blocks_output.dds"));
    EXPECT_EQ(program->output.find("Converter command line: "), std::string::npos) << recentOutput();
}

// The shipped program holds none of the test build's hooks: started with the
// variables that drive the test build's viewer and a script that drops
// another file, it opens the file on its command line as a user's would and
// takes no step of the script; its window's close button ends it.
TEST_F(FennothEndToEndTest, TheShippedProgramIgnoresTheTestBuildsVariables) {
    const fs::path png = files / "blocks.png";
    const fs::path other = files / "other.png";
    writePng(png);
    writeUniformPng(other, 0x00FF00);
    const std::string steps = "drop " + other.string() + "\nmark shipped\n";
    ASSERT_NO_FATAL_FAILURE(start(png, {{"FENNOTH_OPEN_SECTIONS", "1"}}, FENNOTH_PATH, steps));
    ASSERT_TRUE(waitForLog("Document adopted: " + png.string() + "\r\n")) << failure("opening " + png.string());
    // The test build's driver logs when it starts reading, before the first
    // frame, and its mark one frame after the drop.
    const size_t adopted = program->output.find("Document adopted: " + png.string());
    ASSERT_TRUE(waitUntil([&] {
        const size_t ranges = program->output.find("Value ranges of ", adopted);
        return ranges != std::string::npos && program->output.find(" in\r\n", ranges) != std::string::npos;
    })) << failure("value ranges of " + png.string());
    EXPECT_FALSE(logged("Test driver")) << recentOutput();
    EXPECT_FALSE(logged(other.string())) << recentOutput();

    closeWindow();
    int status = -1;
    ASSERT_TRUE(waitUntil([&] { return waitpid(program->pid, &status, WNOHANG) == program->pid; }))
        << failure("closing the window");
    program->pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << recentOutput();
}

// Without a display to show its window on (DISPLAY unset, or naming a server
// that is not there) the viewer says so and ends with a failure code at once,
// instead of running on SDL's screenless fallback driver with nobody to see
// it. The document named on the command line is never opened.
class FennothNoDisplayTest : public testing::TestWithParam<std::string> {};

TEST_P(FennothNoDisplayTest, SaysSoAndEndsWithAFailure) {
    const std::string display = GetParam() == "Unset" ? "" : apptest::kUnservedDisplay;
    if (!display.empty() && apptest::displayServed(display)) {
        GTEST_SKIP() << display << " is served here";
    }
    apptest::ScratchFolder scratch;
    const fs::path file = scratch.path / "shown.png";
    fs::copy_file(fs::path(FENNOTH_TEST_DATA_DIR) / "blocks16.png", file);
    const auto viewer = apptest::startWithoutDisplay({FENNOTH_PATH, "-g", "zarn", file.string()}, display,
                                                     scratch.path / "config");
    ASSERT_GT(viewer->pid, 0);
    const std::optional<int> code = viewer->finishWithin(60s);
    ASSERT_TRUE(code.has_value()) << "still running without a display\n" << viewer->output;
    EXPECT_EQ(*code, 1) << viewer->output;
    EXPECT_NE(viewer->output.find("Cannot open a window: no display found"), std::string::npos) << viewer->output;
    EXPECT_NE(viewer->output.find("Failed to initialize application"), std::string::npos) << viewer->output;
    EXPECT_EQ(viewer->output.find("Document adopted"), std::string::npos) << viewer->output;
}

INSTANTIATE_TEST_SUITE_P(Displays, FennothNoDisplayTest, testing::Values("Unset", "WithoutAServer"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
