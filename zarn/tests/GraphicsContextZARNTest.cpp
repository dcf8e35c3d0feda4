// The graphics context on a window of SDL's offscreen driver: creation,
// device information, presentation and resizes; and the pure decisions made
// while the device is created.

#include "zarn/tests/ZarnTestSupport.h"

#include "zarn/DeviceSetup.h"

#include "vandril/app/Window.h"

#include <array>

namespace {

using zarn_test::Com;
using zarn_test::ZarnTest;

TEST(DeviceSetupTest, ChoosesTheFirstAdapterOfTheMostPreferredVendor) {
    struct Case {
        const char* name;
        std::vector<uint32_t> vendorIds;
        size_t expected;
    };
    const Case cases[] = {
        {"software only", {0x1414}, 0},
        {"Intel then Nvidia", {0x8086, 0x10DE}, 1},
        {"AMD then Nvidia", {0x1002, 0x10DE}, 1},
        {"Intel then AMD", {0x8086, 0x1002}, 1},
        {"two Nvidia", {0x1002, 0x10DE, 0x10DE}, 1},
        {"software then Intel", {0x1414, 0x8086}, 1},
        {"vendor 0 then software", {0x1414, 0}, 1},
        {"none", {}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chooseAdapter(c.vendorIds), c.expected) << c.name;
    }
}

TEST(DeviceSetupTest, VersionsFollowTheFeatureLevel) {
    struct Case {
        D3D_FEATURE_LEVEL level;
        bool device2;
        std::array<int32_t, 4> expected;
    };
    const Case cases[] = {
        {D3D_FEATURE_LEVEL_9_1, false, {9, 1, 2, 0}},    {D3D_FEATURE_LEVEL_9_2, false, {9, 2, 2, 0}},
        {D3D_FEATURE_LEVEL_9_3, false, {9, 3, 2, 0}},    {D3D_FEATURE_LEVEL_10_0, false, {10, 0, 4, 0}},
        {D3D_FEATURE_LEVEL_10_1, false, {10, 1, 4, 1}},  {D3D_FEATURE_LEVEL_11_0, true, {11, 0, 5, 0}},
        {D3D_FEATURE_LEVEL_11_1, false, {11, 1, 5, 0}},  {D3D_FEATURE_LEVEL_11_1, true, {11, 2, 5, 0}},
    };
    for (const Case& c : cases) {
        const std::optional<ApiVersions> versions = apiVersions(c.level, c.device2);
        ASSERT_TRUE(versions) << std::hex << c.level;
        EXPECT_EQ((std::array{versions->apiMajor, versions->apiMinor, versions->shadingLanguageMajor,
                              versions->shadingLanguageMinor}),
                  c.expected)
            << std::hex << c.level;
    }
    EXPECT_FALSE(apiVersions(D3D_FEATURE_LEVEL(0xc000), true));
}

// A runtime that knows the levels from 11_0 down only.
struct OlderRuntime {
    static inline std::vector<std::vector<D3D_FEATURE_LEVEL>> calls;

    static HRESULT create(IDXGIAdapter*, D3D_DRIVER_TYPE type, void*, UINT flags, const D3D_FEATURE_LEVEL* levels,
                          UINT count, UINT sdk, ID3D11Device** device, D3D_FEATURE_LEVEL* level,
                          ID3D11DeviceContext** context) {
        calls.emplace_back(levels, levels + count);
        EXPECT_EQ(type, D3D_DRIVER_TYPE_UNKNOWN);
        EXPECT_EQ(flags, 0u);
        EXPECT_EQ(sdk, D3D11_SDK_VERSION);
        if (levels[0] == D3D_FEATURE_LEVEL_11_1) {
            return E_INVALIDARG;
        }
        *device = nullptr;
        *context = nullptr;
        *level = levels[0];
        return S_OK;
    }
};

TEST(DeviceSetupTest, RetriesWithoutLevel11_1WhenTheRuntimeRejectsIt) {
    OlderRuntime::calls.clear();
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    D3D_FEATURE_LEVEL level{};
    EXPECT_EQ(createDeviceWithFallback(&OlderRuntime::create, nullptr, &device, &level, &context), S_OK);
    EXPECT_EQ(level, D3D_FEATURE_LEVEL_11_0);
    ASSERT_EQ(OlderRuntime::calls.size(), 2u);
    const std::vector<D3D_FEATURE_LEVEL> all{D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                             D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_3,  D3D_FEATURE_LEVEL_9_2,
                                             D3D_FEATURE_LEVEL_9_1};
    EXPECT_EQ(OlderRuntime::calls[0], all);
    EXPECT_EQ(OlderRuntime::calls[1], std::vector(all.begin() + 1, all.end()));
}

class GraphicsContextZARNTest : public ZarnTest {
protected:
    // Another context on the shared window; the caller restores nothing:
    // the next test's set-up makes the shared context current again.
    std::unique_ptr<GraphicsContextZARN> makeContext(const std::vector<GpuAdapterInfo>* adapters = nullptr) {
        GraphicsContextDesc desc;
        desc.window = context->window;
        return std::make_unique<GraphicsContextZARN>(nullptr, desc, adapters);
    }

    static D3D11_TEXTURE2D_DESC describe(ID3D11Texture2D* texture) {
        D3D11_TEXTURE2D_DESC desc{};
        if (texture != nullptr) {
            texture->GetDesc(&desc);
        }
        return desc;
    }

    static WindowResizeEvent resizeTo(int32_t width, int32_t height) {
        WindowResizeEvent event;
        event.newWidth = event.newPixelWidth = width;
        event.newHeight = event.newPixelHeight = height;
        return event;
    }

    static size_t count(const std::string& text, std::string_view line) {
        size_t found = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
            ++found;
        }
        return found;
    }
};

TEST_F(GraphicsContextZARNTest, PresentsABackBufferOfTheWindowSize) {
    EXPECT_EQ(context->status, S_OK);
    EXPECT_EQ(context->pixelWidth, 128);
    EXPECT_EQ(context->pixelHeight, 96);
    const D3D11_TEXTURE2D_DESC back = describe(context->backBuffer.get());
    EXPECT_EQ(back.Width, 128u);
    EXPECT_EQ(back.Height, 96u);
    EXPECT_EQ(back.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    const D3D11_TEXTURE2D_DESC depth = describe(context->depthStencilBuffer.get());
    EXPECT_EQ(depth.Width, 128u);
    EXPECT_EQ(depth.Height, 96u);
    EXPECT_EQ(depth.Format, DXGI_FORMAT_D32_FLOAT_S8X24_UINT);
    EXPECT_EQ(depth.BindFlags, UINT(D3D11_BIND_DEPTH_STENCIL));
    EXPECT_NE(context->annotation.get(), nullptr);

    const float colour[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    immediate()->ClearRenderTargetView(context->backBufferView.get(), colour);
    context->present();
    const std::vector<uint32_t> texels = pixels(context->backBuffer.get());
    ASSERT_EQ(texels.size(), 128u * 96u);
    EXPECT_EQ(texels[0], d3d11gl::test::rgba(0, 255, 0));
    EXPECT_EQ(texels.back(), d3d11gl::test::rgba(0, 255, 0));
}

TEST_F(GraphicsContextZARNTest, DeviceInformationTakesTheAdapterRecordFromTheList) {
    DXGI_ADAPTER_DESC1 desc{};
    ASSERT_EQ(context->adapter->GetDesc1(&desc), S_OK);
    const std::vector<GpuAdapterInfo> adapters{
        {0, gpuVendors[0], desc.DeviceId, "other vendor"},
        {1, {GpuVendor::Unknown, "Unknown", desc.VendorId}, desc.DeviceId + 1, "other device"},
        {2, {GpuVendor::Unknown, "Unknown", desc.VendorId}, desc.DeviceId, "in use"},
    };
    std::unique_ptr<GraphicsContextZARN> listed = makeContext(&adapters);
    ASSERT_TRUE(listed->isValid());
    EXPECT_TRUE(log.contains("Adapter: ")) << log.text();
    EXPECT_TRUE(log.contains(fmt::format(", VendorID:{}, DeviceID:{}", desc.VendorId, desc.DeviceId))) << log.text();
    EXPECT_EQ(listed->deviceInfo.adapter.model, "in use");
    EXPECT_EQ(listed->deviceInfo.adapter.adapterIndex, 2u);
    EXPECT_EQ(listed->deviceInfo.apiVersionMajor, 11);
    EXPECT_EQ(listed->deviceInfo.apiVersionMinor, 2);
    EXPECT_EQ(listed->deviceInfo.shadingLanguageVersionMajor, 5);
    EXPECT_EQ(listed->deviceInfo.shadingLanguageVersionMinor, 0);
    listed.reset();

    const std::vector<GpuAdapterInfo> others(adapters.begin(), adapters.begin() + 2);
    std::unique_ptr<GraphicsContextZARN> unlisted = makeContext(&others);
    ASSERT_TRUE(unlisted->isValid());
    EXPECT_TRUE(unlisted->deviceInfo.adapter.model.empty());
    EXPECT_EQ(unlisted->deviceInfo.adapter.deviceId, 0u);
    EXPECT_EQ(unlisted->deviceInfo.apiVersionMajor, 11);
    EXPECT_EQ(unlisted->deviceInfo.apiVersionMinor, 2);
}

TEST_F(GraphicsContextZARNTest, ContextWithoutAWindowIsInvalid) {
    GraphicsContextZARN windowless(nullptr, GraphicsContextDesc{}, nullptr);
    EXPECT_FALSE(windowless.isValid());
    EXPECT_NE(windowless.status, S_OK);
    windowless.present();
    windowless.handleWindowResize(resizeTo(64, 64));
}

TEST_F(GraphicsContextZARNTest, DestroyingAnOlderContextKeepsTheNewerCurrent) {
    std::unique_ptr<GraphicsContextZARN> older = makeContext();
    EXPECT_EQ(currentGraphicsContext, older.get());
    std::unique_ptr<GraphicsContextZARN> newer = makeContext();
    EXPECT_EQ(currentGraphicsContext, newer.get());
    older.reset();
    EXPECT_EQ(currentGraphicsContext, newer.get());
    newer.reset();
    EXPECT_EQ(currentGraphicsContext, nullptr);
}

TEST_F(GraphicsContextZARNTest, ResizesRecreateTheBuffersEveryTime) {
    std::unique_ptr<GraphicsContextZARN> resized = makeContext();
    ASSERT_TRUE(resized->isValid());
    for (int round = 0; round < 2; ++round) {
        // A mark on the old back buffer: a recreated one does not carry it.
        const uint32_t mark = 1;
        resized->backBuffer->SetPrivateData(WKPDID_D3DDebugObjectName, sizeof mark, &mark);
        resized->handleWindowResize(resizeTo(200, 150));
        EXPECT_EQ(count(log.text(), "ZARN: Resizing render targets to 200 x 150"), size_t(round + 1));
        const D3D11_TEXTURE2D_DESC back = describe(resized->backBuffer.get());
        EXPECT_EQ(back.Width, 200u);
        EXPECT_EQ(back.Height, 150u);
        EXPECT_EQ(describe(resized->depthStencilBuffer.get()).Width, 200u);
        char name[16] = {};
        UINT size = sizeof name;
        ASSERT_EQ(resized->backBuffer->GetPrivateData(WKPDID_D3DDebugObjectName, &size, name), S_OK);
        EXPECT_EQ(std::string_view(name, size), "BackBuffer");
    }
    EXPECT_TRUE(resized->isValid());
    EXPECT_FALSE(log.contains("Failed"));
}

TEST_F(GraphicsContextZARNTest, MinimisedWindowKeepsTheBuffers) {
    std::unique_ptr<GraphicsContextZARN> resized = makeContext();
    ASSERT_TRUE(resized->isValid());
    ID3D11Texture2D* back = resized->backBuffer.get();
    ID3D11RenderTargetView* view = resized->backBufferView.get();
    ID3D11DepthStencilView* depth = resized->depthStencilView.get();
    resized->handleWindowResize(resizeTo(0, 0));
    EXPECT_TRUE(log.contains("ZARN: Resizing render targets to 0 x 0")) << log.text();
    EXPECT_EQ(resized->backBuffer.get(), back);
    EXPECT_EQ(resized->backBufferView.get(), view);
    EXPECT_EQ(resized->depthStencilView.get(), depth);
    EXPECT_EQ(describe(back).Width, 128u);
    EXPECT_FALSE(log.contains("Failed"));
    resized->present();
    EXPECT_TRUE(resized->isValid());
}

TEST_F(GraphicsContextZARNTest, FailedResizeLeavesNoViewsAndPresentSkips) {
    std::unique_ptr<GraphicsContextZARN> resized = makeContext();
    ASSERT_TRUE(resized->isValid());
    // A back buffer still held elsewhere cannot be resized.
    Com<ID3D11Texture2D> held;
    ASSERT_EQ(resized->swapChain->GetBuffer(0, IID_PPV_ARGS(held.out())), S_OK);
    resized->handleWindowResize(resizeTo(64, 48));
    EXPECT_TRUE(log.contains("ZARN: Failed ResizeBuffers on window resize -2005270527")) << log.text();
    EXPECT_EQ(resized->backBufferView.get(), nullptr);
    EXPECT_EQ(resized->depthStencilView.get(), nullptr);
    resized->present();
    EXPECT_TRUE(resized->isValid()) << "a resize leaves the status alone";

    held = {};
    resized->handleWindowResize(resizeTo(64, 48));
    EXPECT_NE(resized->backBufferView.get(), nullptr);
    EXPECT_EQ(describe(resized->backBuffer.get()).Width, 64u);
}

TEST_F(GraphicsContextZARNTest, FollowsTheWindowsResizeSignal) {
    std::unique_ptr<GraphicsContextZARN> follower = makeContext();
    ASSERT_TRUE(follower->isValid());
    // The shared context follows the same window; it is put back to its size.
    context->window->resized.emit(resizeTo(100, 80));
    EXPECT_EQ(follower->pixelWidth, 100);
    EXPECT_EQ(describe(follower->backBuffer.get()).Height, 80u);
    context->window->resized.emit(resizeTo(128, 96));
    EXPECT_EQ(describe(context->backBuffer.get()).Width, 128u);
}

} // namespace
