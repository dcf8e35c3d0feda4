#include "platform/d3d11/internal/Formats.h"
#include "platform/d3d11/tests/GlTestUtil.h"

#include <gmock/gmock.h>

using namespace d3d11gl::test;
using ::testing::HasSubstr;

namespace {

class DeviceTest : public GlTest {};

TEST_F(DeviceTest, QueryInterfaceWalksTheInterfaceChainsAndTearOffs)
{
    Com<ID3D11Device2> device2;
    EXPECT_EQ(device->QueryInterface(__uuidof(ID3D11Device2), reinterpret_cast<void**>(device2.out())), S_OK);
    Com<ID3D11Device1> device1;
    EXPECT_EQ(device->QueryInterface(__uuidof(ID3D11Device1), reinterpret_cast<void**>(device1.out())), S_OK);
    Com<ID3D11Debug> debug;
    ASSERT_EQ(device->QueryInterface(__uuidof(ID3D11Debug), reinterpret_cast<void**>(debug.out())), S_OK);
    Com<ID3D11InfoQueue> queue;
    EXPECT_EQ(debug->QueryInterface(__uuidof(ID3D11InfoQueue), reinterpret_cast<void**>(queue.out())), S_OK);
    Com<ID3DUserDefinedAnnotation> annotation;
    EXPECT_EQ(context->QueryInterface(__uuidof(ID3DUserDefinedAnnotation), reinterpret_cast<void**>(annotation.out())), S_OK);
    Com<ID3D11DeviceContext2> context2;
    device2->GetImmediateContext2(context2.out());
    EXPECT_EQ(static_cast<ID3D11DeviceContext*>(context2.get()), context);
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(device->QueryInterface(__uuidof(ID3D11Texture2D), &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
}

TEST_F(DeviceTest, DeviceWithoutDebugFlagHasNoDebugInterface)
{
    Com<ID3D11Device> plain;
    Com<ID3D11DeviceContext> plainContext;
    D3D_FEATURE_LEVEL level{};
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 2, D3D11_SDK_VERSION,
                  plain.out(), &level, plainContext.out()),
        S_OK);
    EXPECT_EQ(level, D3D_FEATURE_LEVEL_11_1);
    Com<ID3D11Debug> debug;
    EXPECT_EQ(plain->QueryInterface(__uuidof(ID3D11Debug), reinterpret_cast<void**>(debug.out())), E_NOINTERFACE);
    EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, nullptr,
                  nullptr, nullptr),
        E_INVALIDARG);
}

TEST_F(DeviceTest, DebugNamesShowInTheLiveObjectReport)
{
    auto buffer = makeBuffer(D3D11_BIND_CONSTANT_BUFFER, nullptr, 64, D3D11_USAGE_DYNAMIC);
    const char name[] = "FrameConstants";
    ASSERT_EQ(buffer->SetPrivateData(WKPDID_D3DDebugObjectName, UINT(sizeof name - 1), name), S_OK);
    char back[32] = {};
    UINT size = sizeof back;
    ASSERT_EQ(buffer->GetPrivateData(WKPDID_D3DDebugObjectName, &size, back), S_OK);
    EXPECT_EQ(std::string(back, size), "FrameConstants");
    Com<ID3D11Debug> debug;
    ASSERT_EQ(device->QueryInterface(__uuidof(ID3D11Debug), reinterpret_cast<void**>(debug.out())), S_OK);
    ::testing::internal::CaptureStderr();
    debug->ReportLiveDeviceObjects(D3D11_RLDO_SUMMARY | D3D11_RLDO_DETAIL);
    std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(report, HasSubstr("ID3D11Buffer refs=1 name=\"FrameConstants\""));
}

TEST_F(DeviceTest, AnnotationEventsNestAsDebugGroups)
{
    Com<ID3DUserDefinedAnnotation> annotation;
    ASSERT_EQ(context->QueryInterface(__uuidof(ID3DUserDefinedAnnotation), reinterpret_cast<void**>(annotation.out())), S_OK);
    EXPECT_EQ(annotation->BeginEvent(L"Frame"), 0);
    EXPECT_EQ(annotation->BeginEvent(L"Gr\u00fc\u00dfe"), 1);
    EXPECT_EQ(annotation->EndEvent(), 1);
    EXPECT_EQ(annotation->EndEvent(), 0);
    EXPECT_EQ(annotation->EndEvent(), -1);
}

TEST_F(DeviceTest, ThreadingFeatureReportsConcurrentCreates)
{
    D3D11_FEATURE_DATA_THREADING threading{};
    ASSERT_EQ(device->CheckFeatureSupport(D3D11_FEATURE_THREADING, &threading, sizeof threading), S_OK);
    EXPECT_EQ(threading.DriverConcurrentCreates, TRUE);
    EXPECT_EQ(threading.DriverCommandLists, FALSE);
    EXPECT_EQ(device->CheckFeatureSupport(D3D11_FEATURE_THREADING, &threading, 3), E_INVALIDARG);
}

// Every format the device says it can make as a 2D texture can be made and
// viewed; every other format is refused.
TEST_F(DeviceTest, FormatSupportAgreesWithTextureCreation)
{
    int supported = 0;
    for (uint32_t i = 1; i < d3d11gl::formatTableSize; ++i) {
        DXGI_FORMAT format = DXGI_FORMAT(i);
        UINT bits = 0;
        HRESULT query = device->CheckFormatSupport(format, &bits);
        bool depth = (d3d11gl::glFormat(format).flags & d3d11gl::FormatDepth) != 0;
        D3D11_TEXTURE2D_DESC desc{8, 8, 1, 1, format, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
        std::vector<uint8_t> zeros(8 * 8 * 16, 0);
        D3D11_SUBRESOURCE_DATA init{zeros.data(), 8 * 16, 0};
        Com<ID3D11Texture2D> texture;
        HRESULT created = device->CreateTexture2D(&desc, depth ? nullptr : &init, texture.out());
        if (bits & D3D11_FORMAT_SUPPORT_TEXTURE2D) {
            ++supported;
            EXPECT_EQ(query, S_OK);
            ASSERT_EQ(created, S_OK) << "format " << i;
            Com<ID3D11ShaderResourceView> view;
            if (!depth) {
                EXPECT_EQ(device->CreateShaderResourceView(texture.get(), nullptr, view.out()), S_OK) << "format " << i;
            }
        } else {
            EXPECT_TRUE(FAILED(created)) << "format " << i << " is created but not reported";
        }
    }
    EXPECT_GT(supported, 80);
    UINT bits = 0;
    device->CheckFormatSupport(DXGI_FORMAT_R8G8B8A8_UNORM, &bits);
    EXPECT_EQ(bits & 0xf0u, UINT(D3D11_FORMAT_SUPPORT_TEXTURE1D | D3D11_FORMAT_SUPPORT_TEXTURE2D
        | D3D11_FORMAT_SUPPORT_TEXTURE3D | D3D11_FORMAT_SUPPORT_TEXTURECUBE));
    device->CheckFormatSupport(DXGI_FORMAT_BC1_UNORM, &bits);
    EXPECT_TRUE(bits & D3D11_FORMAT_SUPPORT_TEXTURE2D);
    EXPECT_FALSE(bits & D3D11_FORMAT_SUPPORT_TEXTURE1D);
    EXPECT_TRUE(FAILED(device->CheckFormatSupport(DXGI_FORMAT_NV12, &bits)));
    EXPECT_TRUE(FAILED(device->CheckFormatSupport(DXGI_FORMAT(500), &bits)));
}

struct BadTextureCase {
    const char* name;
    D3D11_TEXTURE2D_DESC desc;
};

class BadTextureTest : public GlTest, public ::testing::WithParamInterface<BadTextureCase> {};

TEST_P(BadTextureTest, IsRefused)
{
    Com<ID3D11Texture2D> texture;
    EXPECT_EQ(device->CreateTexture2D(&GetParam().desc, nullptr, texture.out()), E_INVALIDARG);
    EXPECT_EQ(texture.get(), nullptr);
}

constexpr D3D11_TEXTURE2D_DESC goodDesc{16, 16, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};

D3D11_TEXTURE2D_DESC with(void (*change)(D3D11_TEXTURE2D_DESC&))
{
    D3D11_TEXTURE2D_DESC d = goodDesc;
    change(d);
    return d;
}

INSTANTIATE_TEST_SUITE_P(Descriptions, BadTextureTest,
    ::testing::Values(BadTextureCase{"ZeroWidth", with([](D3D11_TEXTURE2D_DESC& d) { d.Width = 0; })},
        BadTextureCase{"TooWide", with([](D3D11_TEXTURE2D_DESC& d) { d.Width = 16385; })},
        BadTextureCase{"TooManyMips", with([](D3D11_TEXTURE2D_DESC& d) { d.MipLevels = 6; })},
        BadTextureCase{"CubeWithFiveFaces", with([](D3D11_TEXTURE2D_DESC& d) { d.ArraySize = 5; d.MiscFlags = D3D11_RESOURCE_MISC_TEXTURECUBE; })},
        BadTextureCase{"CompressedNotMultipleOfFour", with([](D3D11_TEXTURE2D_DESC& d) { d.Width = 6; d.Format = DXGI_FORMAT_BC1_UNORM; })},
        BadTextureCase{"VideoFormat", with([](D3D11_TEXTURE2D_DESC& d) { d.Format = DXGI_FORMAT_NV12; })},
        BadTextureCase{"ImmutableWithoutData", with([](D3D11_TEXTURE2D_DESC& d) { d.Usage = D3D11_USAGE_IMMUTABLE; })},
        BadTextureCase{"Multisampled", with([](D3D11_TEXTURE2D_DESC& d) { d.SampleDesc.Count = 4; })}),
    [](const ::testing::TestParamInfo<BadTextureCase>& info) { return std::string(info.param.name); });

// UpdateSubresource writes one whole subresource (layer by layer, each with
// its mips) from rows that may be padded; a box or an index past the last
// subresource changes nothing.
TEST_F(DeviceTest, UpdateSubresourceReplacesOneWholeSubresource)
{
    D3D11_TEXTURE2D_DESC desc{4, 2, 2, 2, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
        D3D11_BIND_SHADER_RESOURCE, 0, 0};
    Com<ID3D11Texture2D> texture;
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, texture.out()), S_OK);
    // Layer 1, mip 0 (subresource 2): 4 x 2 texels in rows padded to 20 bytes.
    std::vector<uint8_t> padded(20 * 2, 0xEE);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            padded[y * 20 + x] = uint8_t(y * 16 + x);
    context->UpdateSubresource(texture.get(), 2, nullptr, padded.data(), 20, 0);
    const std::vector<uint8_t> layerOne = d3d11gl::readTexture(context, texture.get(), 0, 1);
    ASSERT_EQ(layerOne.size(), 32u);
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_EQ(layerOne[i], i) << i;
    // Layer 0, mip 1 (subresource 1): 2 x 1 texels, tight.
    const uint8_t small[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    context->UpdateSubresource(texture.get(), 1, nullptr, small, 0, 0);
    EXPECT_EQ(d3d11gl::readTexture(context, texture.get(), 1, 0), std::vector<uint8_t>(small, small + 8));

    const D3D11_BOX box{0, 0, 0, 1, 1, 1};
    context->UpdateSubresource(texture.get(), 1, &box, padded.data(), 0, 0);
    context->UpdateSubresource(texture.get(), 4, nullptr, padded.data(), 0, 0);
    EXPECT_EQ(d3d11gl::readTexture(context, texture.get(), 1, 0), std::vector<uint8_t>(small, small + 8));
    EXPECT_EQ(d3d11gl::readTexture(context, texture.get(), 0, 1), layerOne);
}

TEST_F(DeviceTest, BuffersRefuseInvalidDescriptionsAndMapsOfStaticBuffers)
{
    Com<ID3D11Buffer> b;
    D3D11_BUFFER_DESC constant{20, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    EXPECT_EQ(device->CreateBuffer(&constant, nullptr, b.out()), E_INVALIDARG); // not a multiple of 16
    D3D11_BUFFER_DESC dynamicNoCpu{64, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    EXPECT_EQ(device->CreateBuffer(&dynamicNoCpu, nullptr, b.out()), E_INVALIDARG);
    D3D11_BUFFER_DESC immutable{64, D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    EXPECT_EQ(device->CreateBuffer(&immutable, nullptr, b.out()), E_INVALIDARG);
    uint8_t bytes[64] = {};
    auto fixed = makeBuffer(D3D11_BIND_VERTEX_BUFFER, bytes, 64, D3D11_USAGE_DEFAULT);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    EXPECT_EQ(context->Map(fixed.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), E_INVALIDARG);
    EXPECT_EQ(mapped.pData, nullptr);
    auto dynamic = makeBuffer(D3D11_BIND_VERTEX_BUFFER, nullptr, 64, D3D11_USAGE_DYNAMIC);
    EXPECT_EQ(context->Map(dynamic.get(), 0, D3D11_MAP_WRITE, 0, &mapped), E_INVALIDARG);
    ASSERT_EQ(context->Map(dynamic.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
    EXPECT_EQ(mapped.RowPitch, 64u);
    context->Unmap(dynamic.get(), 0);
}

TEST_F(DeviceTest, InputLayoutMustGiveEveryVertexShaderInput)
{
    Compiled code = compileHlsl("float4 main(float3 p : POSITION, float2 uv : TEXCOORD1) : SV_Position { return float4(p + uv.x, 1); }",
        "main", "vs_5_0");
    ASSERT_EQ(code.result, S_OK) << code.messages;
    const D3D11_INPUT_ELEMENT_DESC full[] = {
        {"position", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 1, DXGI_FORMAT_R32G32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 1, 0, D3D11_INPUT_PER_VERTEX_DATA, 0}};
    Com<ID3D11InputLayout> layout;
    EXPECT_EQ(device->CreateInputLayout(full, 3, code.data(), code.size(), layout.out()), S_OK);
    Com<ID3D11InputLayout> missing;
    EXPECT_EQ(device->CreateInputLayout(full, 1, code.data(), code.size(), missing.out()), E_INVALIDARG);
    Compiled pixel = compileHlsl("float4 main() : SV_Target { return 1; }", "main", "ps_5_0");
    EXPECT_EQ(device->CreateInputLayout(full, 3, pixel.data(), pixel.size(), missing.out()), E_INVALIDARG);
    Com<ID3D11VertexShader> wrongStage;
    EXPECT_EQ(device->CreateVertexShader(pixel.data(), pixel.size(), nullptr, wrongStage.out()), E_INVALIDARG);
}

} // namespace
