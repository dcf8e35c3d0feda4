#pragma once
// What the back end's tests share: one window of SDL's offscreen video driver
// (EGL, no X server) with one graphics context for the whole test program,
// made on first use and released at the end of the run; a capture of the
// plug-in logger; and small drawing and read-back helpers over the layer.

#include "zarn/GraphicsContextZARN.h"

#include "platform/d3d11/tests/GlTestUtil.h"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

class Window;

namespace zarn_test {

using d3d11gl::test::Com;

// Starts SDL's video on the offscreen driver once per program; false when that fails.
bool startOffscreenVideo();
// The program's window, 128 x 96 pixels; null when it could not be made.
std::shared_ptr<Window> sharedWindow();
// The context every test's objects are made on; null without a window.
GraphicsContextZARN* sharedContext();
// Releases the shared context and window (the end of the run).
void releaseShared();

// Routes the plug-in logger into a string for the life of the capture.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const { return stream->str(); }
    bool contains(std::string_view line) const { return text().find(line) != std::string::npos; }
    void clear() { stream->str({}); }

private:
    std::shared_ptr<std::ostringstream> stream;
    std::shared_ptr<spdlog::logger> previous;
};

// Makes the shared context current for the test and captures the log.
class ZarnTest : public ::testing::Test {
protected:
    void SetUp() override;

    ID3D11Device* device() const { return context->device.get(); }
    ID3D11DeviceContext* immediate() const { return context->immediateContext.get(); }

    Com<ID3D11VertexShader> vertexShader(const char* source, std::vector<std::byte>* bytecode = nullptr);
    Com<ID3D11PixelShader> pixelShader(const char* source);
    // Draws a triangle covering `target` with the pixel shader (the layer's
    // full-screen vertex shader, no vertex buffers), states as bound.
    void drawFullScreen(ID3D11RenderTargetView* target, uint32_t width, uint32_t height, ID3D11PixelShader* shader,
                        ID3D11DepthStencilView* depth = nullptr);
    // RGBA8 texels as 0xAABBGGRR words.
    std::vector<uint32_t> pixels(ID3D11Resource* texture, uint32_t mip = 0, uint32_t layer = 0);

    GraphicsContextZARN* context = nullptr;
    LogCapture log;
    Com<ID3D11VertexShader> fullScreen;
};

} // namespace zarn_test
