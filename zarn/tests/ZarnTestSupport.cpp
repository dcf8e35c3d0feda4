#include "zarn/tests/ZarnTestSupport.h"

#include "vandril/app/Window.h"
#include "vandril/core/Logger.h"

#include <SDL.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/ostream_sink.h>

#include <cstring>

namespace zarn_test {

namespace {

struct Shared {
    bool videoTried = false;
    bool videoStarted = false;
    std::shared_ptr<Window> window;
    std::unique_ptr<GraphicsContextZARN> context;
};

Shared& shared() {
    static Shared instance;
    return instance;
}

// Releases what the tests share once the run ends.
class SharedEnvironment : public ::testing::Environment {
public:
    // Objects log outside a LogCapture too.
    void SetUp() override {
        consoleLogger = std::make_shared<spdlog::logger>("console", std::make_shared<spdlog::sinks::null_sink_mt>());
    }
    void TearDown() override { releaseShared(); }
};

[[maybe_unused]] const auto* environment = ::testing::AddGlobalTestEnvironment(new SharedEnvironment);

} // namespace

bool startOffscreenVideo() {
    Shared& state = shared();
    if (!state.videoTried) {
        state.videoTried = true;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        // The extra load of the OpenGL library keeps the driver loaded when
        // the window goes: SDL unloads it with the last OpenGL window, after
        // which the driver's own end-of-run allocations (see
        // DriverLeakSuppressions.cpp) can no longer be told apart by library.
        state.videoStarted = SDL_Init(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
    }
    return state.videoStarted;
}

std::shared_ptr<Window> sharedWindow() {
    Shared& state = shared();
    if (!state.window && startOffscreenVideo()) {
        state.window = std::make_shared<Window>("zarn tests", 128, 96, false);
    }
    return state.window && state.window->sdlWindow ? state.window : nullptr;
}

GraphicsContextZARN* sharedContext() {
    Shared& state = shared();
    if (!state.context) {
        std::shared_ptr<Window> window = sharedWindow();
        if (!window) {
            return nullptr;
        }
        GraphicsContextDesc desc;
        desc.window = window;
        state.context = std::make_unique<GraphicsContextZARN>(nullptr, desc, nullptr);
    }
    return state.context.get();
}

void releaseShared() {
    Shared& state = shared();
    state.context.reset();
    state.window.reset();
    // SDL stays initialised, with the driver loaded (startOffscreenVideo).
    state = Shared{};
    consoleLogger.reset();
}

LogCapture::LogCapture() : stream(std::make_shared<std::ostringstream>()), previous(consoleLogger) {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(*stream);
    sink->set_pattern("%v");
    consoleLogger = std::make_shared<spdlog::logger>("console", std::move(sink));
    consoleLogger->set_level(spdlog::level::trace);
}

LogCapture::~LogCapture() {
    consoleLogger = previous;
}

void ZarnTest::SetUp() {
    context = sharedContext();
    ASSERT_NE(context, nullptr) << "no window on SDL's offscreen video driver";
    ASSERT_TRUE(context->isValid()) << "status " << context->status;
    currentGraphicsContext = context;
    immediate()->ClearState();
    // The shared context is made in the first test of the process that asks
    // for it; what it logged then (the adapters) belongs to no test.
    log.clear();
}

Com<ID3D11VertexShader> ZarnTest::vertexShader(const char* source, std::vector<std::byte>* bytecode) {
    d3d11gl::test::Compiled compiled = d3d11gl::test::compileHlsl(source, "main", "vs_5_0");
    EXPECT_EQ(compiled.result, S_OK) << compiled.messages;
    Com<ID3D11VertexShader> shader;
    if (compiled.result == S_OK) {
        EXPECT_EQ(device()->CreateVertexShader(compiled.data(), compiled.size(), nullptr, shader.out()), S_OK);
        if (bytecode != nullptr) {
            bytecode->resize(compiled.size());
            std::memcpy(bytecode->data(), compiled.data(), compiled.size());
        }
    }
    return shader;
}

Com<ID3D11PixelShader> ZarnTest::pixelShader(const char* source) {
    d3d11gl::test::Compiled compiled = d3d11gl::test::compileHlsl(source, "main", "ps_5_0");
    EXPECT_EQ(compiled.result, S_OK) << compiled.messages;
    Com<ID3D11PixelShader> shader;
    if (compiled.result == S_OK) {
        EXPECT_EQ(device()->CreatePixelShader(compiled.data(), compiled.size(), nullptr, shader.out()), S_OK);
    }
    return shader;
}

void ZarnTest::drawFullScreen(ID3D11RenderTargetView* target, uint32_t width, uint32_t height,
                              ID3D11PixelShader* shader, ID3D11DepthStencilView* depth) {
    if (!fullScreen.get()) {
        fullScreen = vertexShader(d3d11gl::test::fullScreenVs);
    }
    immediate()->OMSetRenderTargets(1, &target, depth);
    const D3D11_VIEWPORT viewport{0, 0, float(width), float(height), 0, 1};
    immediate()->RSSetViewports(1, &viewport);
    immediate()->VSSetShader(fullScreen.get(), nullptr, 0);
    immediate()->PSSetShader(shader, nullptr, 0);
    immediate()->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    immediate()->Draw(3, 0);
}

std::vector<uint32_t> ZarnTest::pixels(ID3D11Resource* texture, uint32_t mip, uint32_t layer) {
    const std::vector<uint8_t> bytes = d3d11gl::readTexture(immediate(), texture, mip, layer);
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

} // namespace zarn_test
