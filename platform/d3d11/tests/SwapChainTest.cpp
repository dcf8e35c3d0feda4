#include "platform/d3d11/internal/CompilerPool.h"
#include "platform/d3d11/internal/ProgramCache.h"
#include "platform/d3d11/tests/GlTestUtil.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

using namespace d3d11gl::test;

// The window system under this test (SDL 2.26, GLX and Mesa 22.3 under
// Xvfb) keeps allocations past SDL_Quit, partly from its own threads, which
// LeakSanitizer reports without a usable stack. This executable holds only
// the window tests, so leak checking stays on for every other test.
extern "C" const char* __lsan_default_options()
{
    return "detect_leaks=0";
}

namespace {

TEST(DxgiFactoryTest, EnumeratesAdaptersUntilNotFound)
{
    Com<IDXGIFactory1> factory;
    ASSERT_EQ(CreateDXGIFactory1(IID_IDXGIFactory1, reinterpret_cast<void**>(factory.out())), S_OK);
    Com<IDXGIFactory2> factory2;
    EXPECT_EQ(factory->QueryInterface(IID_IDXGIFactory2, reinterpret_cast<void**>(factory2.out())), S_OK);
    UINT count = 0;
    for (;; ++count) {
        Com<IDXGIAdapter1> adapter;
        HRESULT hr = factory->EnumAdapters1(count, adapter.out());
        if (hr == DXGI_ERROR_NOT_FOUND)
            break;
        ASSERT_EQ(hr, S_OK);
        DXGI_ADAPTER_DESC1 desc{};
        ASSERT_EQ(adapter->GetDesc1(&desc), S_OK);
        EXPECT_EQ(desc.Description[127], L'\0');
    }
    EXPECT_GE(count, 1u);
    Com<IDXGIAdapter1> adapter;
    ASSERT_EQ(factory->EnumAdapters1(0, adapter.out()), S_OK);
    Com<ID3D11Device> device;
    Com<ID3D11DeviceContext> context;
    D3D_FEATURE_LEVEL level{};
    EXPECT_EQ(D3D11CreateDevice(adapter.get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                  device.out(), &level, context.out()),
        S_OK);
}

// Presents to a real window on an X server of this test program's own (Xvfb,
// started by OwnDisplay.cpp before the first test), and reads the window back
// with XGetImage: on a server that other test programs share, their windows
// could cover this one.
class SwapChainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("swap chain test", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                      device.out(), nullptr, context.out()),
            S_OK);
    }

    void TearDown() override
    {
        topVs = {};
        whitePs = {};
        context = {};
        device = {};
        if (window)
            SDL_DestroyWindow(window);
        SDL_Quit();
    }

    uint32_t windowPixel(int x, int y)
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
            return 0;
        XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return 0;
        unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return uint32_t(p & 0xffffff); // 0xRRGGBB on a 24-bit TrueColor visual
    }

    void clearAndPresent(IDXGISwapChain* chain, const float color[4])
    {
        Com<ID3D11Texture2D> buffer;
        ASSERT_EQ(chain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(buffer.out())), S_OK);
        Com<ID3D11RenderTargetView> view;
        ASSERT_EQ(device->CreateRenderTargetView(buffer.get(), nullptr, view.out()), S_OK);
        context->ClearRenderTargetView(view.get(), color);
        // Half the window in another colour shows which way up it arrives.
        D3D11_TEXTURE2D_DESC desc{};
        buffer->GetDesc(&desc);
        drawTopHalfWhite(view.get(), desc.Width, desc.Height);
        if (HasFatalFailure())
            return;
        context->OMSetRenderTargets(0, nullptr, nullptr);
        EXPECT_EQ(chain->Present(1, 0), S_OK);
    }

    // Draws the top half of `view`, of `width` x `height` pixels, white
    // with the context's default states.
    void drawTopHalfWhite(ID3D11RenderTargetView* view, UINT width, UINT height)
    {
        ID3D11RenderTargetView* views[] = {view};
        context->OMSetRenderTargets(1, views, nullptr);
        D3D11_VIEWPORT top{0, 0, float(width), float(height) / 2, 0, 1};
        context->RSSetViewports(1, &top);
        if (!topVs.get()) {
            Compiled c = compileHlsl(fullScreenVs, "main", "vs_5_0");
            ASSERT_EQ(device->CreateVertexShader(c.data(), c.size(), nullptr, topVs.out()), S_OK);
            Compiled p = compileHlsl("float4 main(float4 p : SV_Position) : SV_Target { return float4(1, 1, 1, 1); }", "main", "ps_5_0");
            ASSERT_EQ(device->CreatePixelShader(p.data(), p.size(), nullptr, whitePs.out()), S_OK);
        }
        context->VSSetShader(topVs.get(), nullptr, 0);
        context->PSSetShader(whitePs.get(), nullptr, 0);
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        context->Draw(3, 0);
    }

    SDL_Window* window = nullptr;
    Com<ID3D11Device> device;
    Com<ID3D11DeviceContext> context;
    Com<ID3D11VertexShader> topVs;
    Com<ID3D11PixelShader> whitePs;
};

TEST_F(SwapChainTest, PresentsResizesAndPresentsAgain)
{
    Com<IDXGIFactory2> factory;
    ASSERT_EQ(CreateDXGIFactory1(IID_IDXGIFactory2, reinterpret_cast<void**>(factory.out())), S_OK);
    DXGI_SWAP_CHAIN_DESC1 desc{64, 64, DXGI_FORMAT_R8G8B8A8_UNORM, FALSE, {1, 0}, DXGI_USAGE_RENDER_TARGET_OUTPUT, 2,
        DXGI_SCALING_STRETCH, DXGI_SWAP_EFFECT_DISCARD, DXGI_ALPHA_MODE_IGNORE, DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH};
    DXGI_SWAP_CHAIN_FULLSCREEN_DESC full{{60, 1}, DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED, DXGI_MODE_SCALING_UNSPECIFIED, TRUE};
    Com<IDXGISwapChain1> chain;
    // A null handle stands for the program's window.
    ASSERT_EQ(factory->CreateSwapChainForHwnd(device.get(), nullptr, &desc, &full, nullptr, chain.out()), S_OK);
    const float red[4] = {1, 0, 0, 1};
    // On a loaded machine the server may show a new window's first frames
    // late: the frame is presented again until the window shows it, for five
    // seconds at most.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do
        clearAndPresent(chain.get(), red);
    while (windowPixel(10, 50) != 0xff0000u && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(windowPixel(10, 8), 0xffffffu);
    EXPECT_EQ(windowPixel(10, 50), 0xff0000u);

    SDL_SetWindowSize(window, 96, 48);
    SDL_PumpEvents();
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    ASSERT_EQ(chain->ResizeBuffers(0, UINT(w), UINT(h), DXGI_FORMAT_UNKNOWN, DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH), S_OK);
    DXGI_SWAP_CHAIN_DESC after{};
    ASSERT_EQ(chain->GetDesc(&after), S_OK);
    EXPECT_EQ(after.BufferDesc.Width, UINT(w));
    EXPECT_EQ(after.BufferDesc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    const float green[4] = {0, 1, 0, 1};
    clearAndPresent(chain.get(), green);
    if (w == 96 && h == 48) {
        EXPECT_EQ(windowPixel(90, 40), 0x00ff00u);
    }
    EXPECT_EQ(windowPixel(5, 5), 0xffffffu);
}

// The window's picture with the linked programs kept on disk (the flip
// program that shows the back buffer among them): a second swap chain, whose
// programs all come from the entries of the first, shows the same picture,
// the right way up, and writes no entry (each write renames a new file into
// place).
TEST_F(SwapChainTest, ASwapChainWhoseProgramsComeFromTheProgramCacheShowsTheSamePicture)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("swap-chain-program-cache-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    d3d11gl::setShaderCacheFolders(folder, std::nullopt);
    const auto programEntries = [&folder] {
        std::map<std::string, ino_t> entries;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) {
            struct stat st {};
            if (e.path().extension() == ".program" && ::stat(e.path().c_str(), &st) == 0)
                entries[e.path().filename().string()] = st.st_ino;
        }
        return entries;
    };
    Com<IDXGIFactory2> factory;
    ASSERT_EQ(CreateDXGIFactory1(IID_IDXGIFactory2, reinterpret_cast<void**>(factory.out())), S_OK);
    DXGI_SWAP_CHAIN_DESC1 desc{64, 64, DXGI_FORMAT_R8G8B8A8_UNORM, FALSE, {1, 0}, DXGI_USAGE_RENDER_TARGET_OUTPUT, 2,
        DXGI_SCALING_STRETCH, DXGI_SWAP_EFFECT_DISCARD, DXGI_ALPHA_MODE_IGNORE, 0};
    std::map<std::string, ino_t> kept;
    const float colours[2][4] = {{1, 0, 0, 1}, {0, 0, 1, 1}};
    const uint32_t shown[2] = {0xff0000u, 0x0000ffu};
    for (int chainIndex = 0; chainIndex < 2; ++chainIndex) {
        SCOPED_TRACE(chainIndex == 0 ? "programs linked from text" : "programs from the cache");
        topVs = {};
        whitePs = {};
        Com<IDXGISwapChain1> chain;
        ASSERT_EQ(factory->CreateSwapChainForHwnd(device.get(), nullptr, &desc, nullptr, nullptr, chain.out()), S_OK);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        do
            clearAndPresent(chain.get(), colours[chainIndex]);
        while (windowPixel(10, 50) != shown[chainIndex] && std::chrono::steady_clock::now() < deadline);
        EXPECT_EQ(windowPixel(10, 8), 0xffffffu);
        EXPECT_EQ(windowPixel(10, 50), shown[chainIndex]);
        if (chainIndex == 0)
            kept = programEntries();
    }
    // The draw's program and the flip program, each kept once.
    if (d3d11gl::currentProgramDriver()) {
        EXPECT_EQ(kept.size(), 2u);
    }
    EXPECT_EQ(programEntries(), kept);
    d3d11gl::resetShaderCacheFolders();
    fs::remove_all(folder);
}

// The window shows the back buffer as it is, the right way up, whatever
// state the frame's last draw left: each row draws the top half white again
// with a state that leaves that half as it was and the context's state set
// for the next draw (a scissor rectangle, blending, a write mask, wireframe,
// culling, a failing depth or stencil test, a clip distance that clips all).
TEST_F(SwapChainTest, PresentShowsTheBackBufferWhateverStateTheLastDrawLeft)
{
    Com<IDXGIFactory2> factory;
    ASSERT_EQ(CreateDXGIFactory1(IID_IDXGIFactory2, reinterpret_cast<void**>(factory.out())), S_OK);
    DXGI_SWAP_CHAIN_DESC1 desc{64, 64, DXGI_FORMAT_R8G8B8A8_UNORM, FALSE, {1, 0}, DXGI_USAGE_RENDER_TARGET_OUTPUT, 2,
        DXGI_SCALING_STRETCH, DXGI_SWAP_EFFECT_DISCARD, DXGI_ALPHA_MODE_IGNORE, 0};
    Com<IDXGISwapChain1> chain;
    ASSERT_EQ(factory->CreateSwapChainForHwnd(device.get(), nullptr, &desc, nullptr, nullptr, chain.out()), S_OK);
    Com<ID3D11Texture2D> depth;
    const D3D11_TEXTURE2D_DESC depthDesc{64, 64, 1, 1, DXGI_FORMAT_D24_UNORM_S8_UINT, {1, 0}, D3D11_USAGE_DEFAULT,
        D3D11_BIND_DEPTH_STENCIL, 0, 0};
    ASSERT_EQ(device->CreateTexture2D(&depthDesc, nullptr, depth.out()), S_OK);
    Com<ID3D11DepthStencilView> depthView;
    ASSERT_EQ(device->CreateDepthStencilView(depth.get(), nullptr, depthView.out()), S_OK);
    Compiled clipped = compileHlsl(R"(
struct Out { float4 pos : SV_Position; float clip : SV_ClipDistance0; };
Out main(uint id : SV_VertexID)
{
    Out o;
    float2 uv = float2((id << 1) & 2, id & 2);
    o.pos = float4(uv * float2(2, -2) + float2(-1, 1), 0.5, 1);
    o.clip = -1;
    return o;
}
)", "main", "vs_5_0");
    Com<ID3D11VertexShader> clippedVs;
    ASSERT_EQ(device->CreateVertexShader(clipped.data(), clipped.size(), nullptr, clippedVs.out()), S_OK);

    D3D11_RASTERIZER_DESC plainRaster{D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, 0, 0, 0, TRUE, FALSE, FALSE, FALSE};
    struct Row {
        const char* name;
        std::function<void(D3D11_RASTERIZER_DESC&, D3D11_BLEND_DESC&, D3D11_DEPTH_STENCIL_DESC&)> change;
        bool bindDepth;
        bool clipAll;
    };
    const Row rows[] = {
        {"scissor rectangle of four pixels", [](auto& r, auto&, auto&) { r.ScissorEnable = TRUE; }, false, false},
        {"blending that keeps the target", [](auto&, auto& b, auto&) {
             b.RenderTarget[0].BlendEnable = TRUE;
             b.RenderTarget[0].SrcBlend = D3D11_BLEND_ZERO;
             b.RenderTarget[0].DestBlend = D3D11_BLEND_ONE;
         }, false, false},
        {"no channel written", [](auto&, auto& b, auto&) { b.RenderTarget[0].RenderTargetWriteMask = 0; }, false, false},
        {"wireframe", [](auto& r, auto&, auto&) { r.FillMode = D3D11_FILL_WIREFRAME; }, false, false},
        {"front faces culled", [](auto& r, auto&, auto&) { r.CullMode = D3D11_CULL_FRONT; }, false, false},
        {"back faces culled, counter-clockwise front", [](auto& r, auto&, auto&) {
             r.CullMode = D3D11_CULL_BACK;
             r.FrontCounterClockwise = TRUE;
         }, false, false},
        {"depth test that fails", [](auto&, auto&, auto& d) {
             d.DepthEnable = TRUE;
             d.DepthFunc = D3D11_COMPARISON_NEVER;
         }, true, false},
        {"stencil test that fails", [](auto&, auto&, auto& d) {
             d.StencilEnable = TRUE;
             d.FrontFace.StencilFunc = D3D11_COMPARISON_NEVER;
             d.BackFace.StencilFunc = D3D11_COMPARISON_NEVER;
         }, true, false},
        {"clip distance that clips everything", [](auto&, auto&, auto&) {}, false, true},
    };
    const float red[4] = {1, 0, 0, 1};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        D3D11_RASTERIZER_DESC raster = plainRaster;
        D3D11_BLEND_DESC blend{};
        blend.RenderTarget[0] = {FALSE, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE,
            D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_COLOR_WRITE_ENABLE_ALL};
        D3D11_DEPTH_STENCIL_DESC depthStencil{};
        depthStencil.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
        depthStencil.DepthFunc = D3D11_COMPARISON_LESS;
        depthStencil.StencilReadMask = depthStencil.StencilWriteMask = 0xff;
        depthStencil.FrontFace = depthStencil.BackFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
            D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
        row.change(raster, blend, depthStencil);
        Com<ID3D11RasterizerState> rasterState;
        Com<ID3D11BlendState> blendState;
        Com<ID3D11DepthStencilState> depthState;
        ASSERT_EQ(device->CreateRasterizerState(&raster, rasterState.out()), S_OK);
        ASSERT_EQ(device->CreateBlendState(&blend, blendState.out()), S_OK);
        ASSERT_EQ(device->CreateDepthStencilState(&depthStencil, depthState.out()), S_OK);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        do {
            Com<ID3D11Texture2D> buffer;
            ASSERT_EQ(chain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(buffer.out())), S_OK);
            Com<ID3D11RenderTargetView> view;
            ASSERT_EQ(device->CreateRenderTargetView(buffer.get(), nullptr, view.out()), S_OK);
            context->ClearRenderTargetView(view.get(), red);
            context->ClearDepthStencilView(depthView.get(), D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 1.0f, 0);
            context->RSSetState(nullptr);
            context->OMSetBlendState(nullptr, nullptr, 0xffffffff);
            context->OMSetDepthStencilState(nullptr, 0);
            drawTopHalfWhite(view.get(), 64, 64);
            // The same half again under the row's state, which the context
            // keeps for the present.
            ID3D11RenderTargetView* views[] = {view.get()};
            context->OMSetRenderTargets(1, views, row.bindDepth ? depthView.get() : nullptr);
            const D3D11_RECT corner{0, 0, 4, 4};
            context->RSSetScissorRects(1, &corner);
            context->RSSetState(rasterState.get());
            context->OMSetBlendState(blendState.get(), nullptr, 0xffffffff);
            context->OMSetDepthStencilState(depthState.get(), 0);
            if (row.clipAll)
                context->VSSetShader(clippedVs.get(), nullptr, 0);
            context->Draw(3, 0);
            EXPECT_EQ(chain->Present(1, 0), S_OK);
        } while ((windowPixel(10, 50) != 0xff0000u || windowPixel(60, 8) != 0xffffffu)
            && std::chrono::steady_clock::now() < deadline);
        EXPECT_EQ(windowPixel(10, 8), 0xffffffu);
        EXPECT_EQ(windowPixel(60, 8), 0xffffffu);
        EXPECT_EQ(windowPixel(10, 50), 0xff0000u);
        EXPECT_EQ(windowPixel(60, 60), 0xff0000u);
        context->OMSetRenderTargets(0, nullptr, nullptr);
    }
}

TEST_F(SwapChainTest, ResizeFailsWhileTheBackBufferIsHeld)
{
    Com<IDXGIFactory1> factory;
    ASSERT_EQ(CreateDXGIFactory1(IID_IDXGIFactory1, reinterpret_cast<void**>(factory.out())), S_OK);
    DXGI_SWAP_CHAIN_DESC desc{};
    desc.BufferDesc = {32, 32, {60, 1}, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED, DXGI_MODE_SCALING_UNSPECIFIED};
    desc.SampleDesc = {1, 0};
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.OutputWindow = window;
    desc.Windowed = TRUE;
    Com<IDXGISwapChain> chain;
    ASSERT_EQ(factory->CreateSwapChain(device.get(), &desc, chain.out()), S_OK);
    Com<ID3D11Texture2D> held;
    ASSERT_EQ(chain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(held.out())), S_OK);
    EXPECT_EQ(chain->ResizeBuffers(0, 16, 16, DXGI_FORMAT_UNKNOWN, 0), DXGI_ERROR_INVALID_CALL);
    held = {};
    EXPECT_EQ(chain->ResizeBuffers(0, 16, 16, DXGI_FORMAT_UNKNOWN, 0), S_OK);
}

} // namespace
