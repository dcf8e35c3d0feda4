// A pixel stage's unordered access views of textures and buffers, bound with
// OMSetRenderTargetsAndUnorderedAccessViews at slots numbered with the render
// targets, drawn and read back: what each texel of each view holds after a
// draw over a 4x4 target, as Direct3D stores it (texels no pixel writes keep
// their first values).

#include "platform/d3d11/tests/GlTestUtil.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace d3d11gl;
using namespace d3d11gl::test;

namespace {

struct ViewSpec {
    UINT slot;
    DXGI_FORMAT format;
    UINT width, height, layers;
    std::vector<uint32_t> first;    // every texel's words, slice after slice
    std::vector<uint32_t> expected; // after the draw
};

uint32_t bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

std::vector<uint32_t> floats(std::initializer_list<float> values)
{
    std::vector<uint32_t> out;
    for (float f : values)
        out.push_back(bits(f));
    return out;
}

struct UavDrawCase {
    const char* name;
    const char* source;
    UINT targets; // render targets bound before the views
    std::vector<ViewSpec> views;
    UINT instances = 1; // of the full-screen triangle, drawn over each other in one draw
};

const UavDrawCase uavDrawCases[] = {
    // Views without a register take the slots after the highest target.
    {"ImplicitSlotsAfterTheTarget", R"(
RWTexture2D<float> u;
RWTexture2D<float4> v;
float4 main() : sv_target
{
    u[uint2(0, 0)] = 0.5;
    u[uint2(0, 1)].x = 0.6;
    u[uint2(1, 1)] = 0.7;
    v[uint2(0, 0)].yxwz = float4(1, 2, 3, 4);
    return 0;
}
)",
        1,
        {{1, DXGI_FORMAT_R32_FLOAT, 2, 2, 1, floats({0.1f, 0.2f, 0.3f, 0.4f}), floats({0.5f, 0.2f, 0.6f, 0.7f})},
            {2, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 1, 1, floats({0.5f, 0.6f, 0.7f, 0.8f}),
                floats({2, 1, 4, 3})}}},
    // An element of a read-write view is a variable an out parameter
    // writes back to.
    {"ElementsGivenToOutParameters", R"(
RWTexture2D<float4> u : register(u1);
RWTexture2DArray<float> v : register(u2);
void five(out float4 x) { x = 5; }
void seven(out float x) { x = 7; }
float4 main() : sv_target
{
    five(u[uint2(1, 0)]);
    seven(v[uint3(1, 0, 1)]);
    seven(v[uint3(0, 0, 0)]);
    return 0;
}
)",
        1,
        {{1, DXGI_FORMAT_R32G32B32A32_FLOAT, 2, 1, 1, floats({1, 2, 3, 4, 5, 6, 7, 8}), floats({1, 2, 3, 4, 5, 5, 5, 5})},
            {2, DXGI_FORMAT_R32_FLOAT, 2, 1, 2, floats({1, 2, 3, 4}), floats({7, 2, 3, 7})}}},
    {"ArrayOfViewsAfterTwoTargets", R"(
RWTexture2D<float4> u[2];
float4 main() : sv_target1
{
    u[0][uint2(0, 0)] = float4(1.1, 1.2, 1.3, 1.4);
    u[1][uint2(0, 0)] = float4(2.1, 2.2, 2.3, 2.4);
    return 0;
}
)",
        2,
        {{2, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 1, 1, floats({0, 0, 0, 0}), floats({1.1f, 1.2f, 1.3f, 1.4f})},
            {3, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 1, 1, floats({0, 0, 0, 0}), floats({2.1f, 2.2f, 2.3f, 2.4f})}}},
    // Each pixel reads and writes its own texel of a 32-bit float view.
    {"TypedLoadAndStore", R"(
RWTexture2D<float> u : register(u1);
float4 main(float4 pos : SV_Position) : sv_target
{
    uint2 p = uint2(pos.xy) / 2;
    if (all(uint2(pos.xy) % 2 == 0))
        u[p] = u[p] * 2 + 1;
    return 0;
}
)",
        1, {{1, DXGI_FORMAT_R32_FLOAT, 2, 2, 1, floats({1, 2, 3, 4}), floats({3, 5, 7, 9})}}},
    {"RasterizerOrderedLoadAndStore", R"(
RasterizerOrderedTexture2D<uint> u : register(u1);
float4 main(float4 pos : SV_Position) : sv_target
{
    uint2 p = uint2(pos.xy);
    if (all(p < 2))
        u[p] = u[p] * 3 + p.x;
    return 0;
}
)",
        1, {{1, DXGI_FORMAT_R32_UINT, 2, 2, 1, {10, 20, 30, 40}, {30, 61, 90, 121}}}},
    // Overlapping primitives of one draw reach each pixel's texel in their order.
    {"RasterizerOrderedOverlappingPrimitives", R"(
RasterizerOrderedTexture2D<uint> u : register(u1);
float4 main(float4 pos : SV_Position) : sv_target
{
    uint2 p = uint2(pos.xy);
    u[p] = u[p] * 2 + 1;
    return 0;
}
)",
        1, {{1, DXGI_FORMAT_R32_UINT, 4, 4, 1, std::vector<uint32_t>(16, 1), std::vector<uint32_t>(16, 255)}}, 7},
    {"IntegerStoreFromThePosition", R"(
RWTexture2D<int> u : register(u1);
float4 main(float4 pos : SV_Position) : sv_target
{
    if (pos.x < 2 && pos.y < 2)
        u[uint2(pos.xy)] = -int(pos.x) - 10 * int(pos.y);
    return 0;
}
)",
        1, {{1, DXGI_FORMAT_R32_SINT, 2, 2, 1, {7, 7, 7, 7}, {0, uint32_t(-1), uint32_t(-10), uint32_t(-11)}}}},
    // A view of every slice of an array texture.
    {"SliceOfAnArray", R"(
RWTexture2DArray<float4> u : register(u1);
float4 main() : sv_target
{
    u[uint3(0, 0, 1)] = float4(5, 6, 7, 8);
    return 0;
}
)",
        1,
        {{1, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 1, 2, floats({1, 1, 1, 1, 2, 2, 2, 2}),
            floats({1, 1, 1, 1, 5, 6, 7, 8})}}},
    // Stores convert to the view's format.
    {"StoreToUnorm", R"(
RWTexture2D<float4> u : register(u1);
float4 main() : sv_target
{
    u[uint2(0, 0)] = float4(1, 0.5, 0, 2);
    return 0;
}
)",
        1, {{1, DXGI_FORMAT_R8G8B8A8_UNORM, 1, 1, 1, {0}, {0xff0080ffu}}}},
    {"StoreToBgra", R"(
RWTexture2D<float4> u : register(u1);
float4 main() : sv_target
{
    u[uint2(0, 0)] = float4(1, 0.5, 0, 0.25);
    return 0;
}
)",
        1, {{1, DXGI_FORMAT_B8G8R8A8_UNORM, 1, 1, 1, {0}, {0x40ff8000u}}}},
};

class UavDrawTest : public DrawTest, public testing::WithParamInterface<UavDrawCase> {};

struct MadeView {
    Com<ID3D11Texture2D> texture;
    Com<ID3D11UnorderedAccessView> view;
};

MadeView makeView(ID3D11Device* device, const ViewSpec& v)
{
    MadeView m;
    const UINT texelWords = UINT(v.first.size()) / (v.width * v.height * v.layers);
    D3D11_TEXTURE2D_DESC desc{v.width, v.height, 1, v.layers, v.format, {1, 0}, D3D11_USAGE_DEFAULT,
        D3D11_BIND_UNORDERED_ACCESS | D3D11_BIND_SHADER_RESOURCE, 0, 0};
    std::vector<D3D11_SUBRESOURCE_DATA> init;
    for (UINT layer = 0; layer < v.layers; ++layer)
        init.push_back({v.first.data() + layer * v.width * v.height * texelWords, v.width * texelWords * 4, 0});
    EXPECT_EQ(device->CreateTexture2D(&desc, init.data(), m.texture.out()), S_OK);
    D3D11_UNORDERED_ACCESS_VIEW_DESC d{};
    d.Format = v.format;
    if (v.layers > 1) {
        d.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2DARRAY;
        d.Texture2DArray = {0, 0, v.layers};
    } else {
        d.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2D;
    }
    EXPECT_EQ(device->CreateUnorderedAccessView(m.texture.get(), &d, m.view.out()), S_OK);
    return m;
}

TEST_P(UavDrawTest, StoresWhatDirect3DStores)
{
    const UavDrawCase& c = GetParam();
    std::vector<Target> targets;
    for (UINT i = 0; i < c.targets; ++i)
        targets.push_back(makeTarget(4, 4));
    std::vector<MadeView> made;
    UINT first = D3D11_PS_CS_UAV_REGISTER_COUNT, last = 0;
    for (const ViewSpec& v : c.views) {
        made.push_back(makeView(device, v));
        first = std::min(first, v.slot);
        last = std::max(last, v.slot);
    }
    std::vector<ID3D11UnorderedAccessView*> uavs(last + 1 - first, nullptr);
    for (size_t i = 0; i < c.views.size(); ++i)
        uavs[c.views[i].slot - first] = made[i].view.get();
    std::vector<ID3D11RenderTargetView*> rtvs;
    for (Target& t : targets)
        rtvs.push_back(t.view.get());
    context->OMSetRenderTargetsAndUnorderedAccessViews(
        UINT(rtvs.size()), rtvs.data(), nullptr, first, UINT(uavs.size()), uavs.data(), nullptr);
    D3D11_VIEWPORT vp{0, 0, 4, 4, 0, 1};
    context->RSSetViewports(1, &vp);
    Com<ID3D11PixelShader> p = ps(c.source);
    ASSERT_NE(p.get(), nullptr);
    if (c.instances == 1) {
        fullScreen(p.get());
    } else {
        fullScreen(p.get()); // makes the vertex shader
        context->DrawInstanced(3, c.instances - 1, 0, 0);
    }
    for (size_t i = 0; i < c.views.size(); ++i) {
        const ViewSpec& v = c.views[i];
        std::vector<uint32_t> got;
        for (UINT layer = 0; layer < v.layers; ++layer) {
            std::vector<uint32_t> slice = pixels(made[i].texture.get(), 0, layer);
            got.insert(got.end(), slice.begin(), slice.end());
        }
        EXPECT_EQ(got, v.expected) << "the view at u" << v.slot;
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, UavDrawTest, testing::ValuesIn(uavDrawCases),
    [](const testing::TestParamInfo<UavDrawCase>& info) { return info.param.name; });

// What is not bound draws nothing into the views.
class UavBindingTest : public DrawTest {};

TEST_F(UavBindingTest, ViewsOnTheTargetsSlotsAreNotBound)
{
    Target t = makeTarget(4, 4);
    MadeView m = makeView(device, {0, DXGI_FORMAT_R32_FLOAT, 1, 1, 1, floats({3}), {}});
    ID3D11RenderTargetView* rtvs[] = {t.view.get()};
    ID3D11UnorderedAccessView* uavs[] = {m.view.get()};
    bindTarget(t);
    Com<ID3D11PixelShader> p = ps(R"(
RWTexture2D<float> u : register(u1);
float4 main() : sv_target { u[uint2(0, 0)] = 9; return 1; }
)");
    // Slot 0 is the render target's: the call binds nothing.
    context->OMSetRenderTargetsAndUnorderedAccessViews(1, rtvs, nullptr, 0, 1, uavs, nullptr);
    fullScreen(p.get());
    EXPECT_EQ(pixels(m.texture.get()), floats({3}));
    EXPECT_EQ(pixels(t.texture.get())[0], 0xffffffffu);
    // Bound after the target, the same draw stores; the target stays when kept.
    const float zero[4] = {0, 0, 0, 0};
    context->ClearRenderTargetView(t.view.get(), zero);
    context->OMSetRenderTargetsAndUnorderedAccessViews(
        D3D11_KEEP_RENDER_TARGETS_AND_DEPTH_STENCIL, nullptr, nullptr, 1, 1, uavs, nullptr);
    fullScreen(p.get());
    EXPECT_EQ(pixels(m.texture.get()), floats({9}));
    EXPECT_EQ(pixels(t.texture.get())[0], 0xffffffffu);
    // Emptied slots store nothing.
    float three[4] = {3, 3, 3, 3};
    context->ClearState();
    ID3D11Resource* texture = m.texture.get();
    context->UpdateSubresource(texture, 0, nullptr, three, 4, 4);
    bindTarget(t);
    fullScreen(p.get());
    EXPECT_EQ(pixels(m.texture.get()), floats({3}));
}

TEST_F(UavBindingTest, ViewOfAFormatOpenGLCannotStoreDrawsNothing)
{
    Target t = makeTarget(4, 4);
    const float zero[4] = {0, 0, 0, 0};
    context->ClearRenderTargetView(t.view.get(), zero);
    MadeView m = makeView(device, {1, DXGI_FORMAT_R32G32B32_FLOAT, 1, 1, 1, floats({1, 2, 3}), {}});
    ASSERT_NE(m.view.get(), nullptr);
    ID3D11RenderTargetView* rtvs[] = {t.view.get()};
    ID3D11UnorderedAccessView* uavs[] = {m.view.get()};
    context->OMSetRenderTargetsAndUnorderedAccessViews(1, rtvs, nullptr, 1, 1, uavs, nullptr);
    D3D11_VIEWPORT vp{0, 0, 4, 4, 0, 1};
    context->RSSetViewports(1, &vp);
    Com<ID3D11PixelShader> p = ps(R"(
RWTexture2D<float4> u : register(u1);
float4 main() : sv_target { u[uint2(0, 0)] = 1; return 1; }
)");
    fullScreen(p.get());
    EXPECT_EQ(pixels(m.texture.get()), floats({1, 2, 3}));
    EXPECT_EQ(pixels(t.texture.get())[0], 0u);
}

// Views of buffers: typed (an image of the view's format), structured and
// raw (the buffer's words), each pixel of a 4x4 target writing its element.
struct BufferViewCase {
    const char* name;
    const char* source;
    DXGI_FORMAT format;         // of a typed view; UNKNOWN for a structured one, R32_TYPELESS for a raw one
    UINT stride;                // of a structured buffer
    UINT firstElement, elements;
    std::vector<uint32_t> first;    // the buffer's words
    std::vector<uint32_t> expected; // after the draw
};

std::vector<uint32_t> sequence(uint32_t count, uint32_t (*word)(uint32_t))
{
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < count; ++i)
        out.push_back(word(i));
    return out;
}

const BufferViewCase bufferViewCases[] = {
    {"TypedFloat4", R"(
RWBuffer<float4> u : register(u1);
float4 main(float4 pos : SV_Position) : sv_target
{
    uint i = uint(pos.y) * 4 + uint(pos.x);
    u[i] = float4(i, i + 0.5, -1, 2);
    return 0;
}
)",
        DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, 16, std::vector<uint32_t>(64, 0),
        sequence(64, [](uint32_t w) {
            const float v[4] = {float(w / 4), float(w / 4) + 0.5f, -1, 2};
            return bits(v[w % 4]);
        })},
    {"TypedInt4", R"(
RWBuffer<int4> u : register(u1);
float4 main() : sv_target
{
    u[0] = int4(11, -12, 13, -14);
    u[1] = int4(-15, 16, -17, 18);
    return 0;
}
)",
        DXGI_FORMAT_R32G32B32A32_SINT, 0, 0, 2, {1, 2, 3, 4, 5, 6, 7, 8},
        {11, uint32_t(-12), 13, uint32_t(-14), uint32_t(-15), 16, uint32_t(-17), 18}},
    {"TypedUintLoadAndStore", R"(
RWBuffer<uint> u : register(u1);
float4 main(float4 pos : SV_Position) : sv_target
{
    uint i = uint(pos.y) * 4 + uint(pos.x);
    u[i] = u[i] * 2 + 1;
    return 0;
}
)",
        DXGI_FORMAT_R32_UINT, 0, 0, 16, sequence(16, [](uint32_t w) { return w; }),
        sequence(16, [](uint32_t w) { return w * 2 + 1; })},
    {"Structured", R"(
struct S { float2 b; uint a; float c; };
RWStructuredBuffer<S> u : register(u1);
float4 main(float4 pos : SV_Position) : sv_target
{
    uint i = uint(pos.y) * 4 + uint(pos.x);
    u[i].a = i;
    u[i].b = float2(i, -0.25);
    return 0;
}
)",
        DXGI_FORMAT_UNKNOWN, 16, 0, 16, std::vector<uint32_t>(64, 7),
        sequence(64, [](uint32_t w) {
            const uint32_t v[4] = {bits(float(w / 4)), bits(-0.25f), w / 4, 7};
            return v[w % 4];
        })},
    {"RawFromAnOffset", R"(
RWByteAddressBuffer u : register(u1);
float4 main(float4 pos : SV_Position) : sv_target
{
    uint i = uint(pos.y) * 4 + uint(pos.x);
    u.Store(i * 4, i + 100);
    return 0;
}
)",
        DXGI_FORMAT_R32_TYPELESS, 0, 4, 16, std::vector<uint32_t>(20, 9),
        sequence(20, [](uint32_t w) { return w < 4 ? 9u : w - 4 + 100; })},
};

class UavBufferTest : public DrawTest, public testing::WithParamInterface<BufferViewCase> {};

TEST_P(UavBufferTest, StoresWhatDirect3DStores)
{
    const BufferViewCase& c = GetParam();
    Target t = makeTarget(4, 4);
    const UINT misc = c.format == DXGI_FORMAT_UNKNOWN ? UINT(D3D11_RESOURCE_MISC_BUFFER_STRUCTURED)
        : c.format == DXGI_FORMAT_R32_TYPELESS        ? UINT(D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS)
                                                      : 0u;
    D3D11_BUFFER_DESC bd{UINT(c.first.size() * 4), D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0, misc, c.stride};
    D3D11_SUBRESOURCE_DATA init{c.first.data(), 0, 0};
    Com<ID3D11Buffer> buffer;
    ASSERT_EQ(device->CreateBuffer(&bd, &init, buffer.out()), S_OK);
    D3D11_UNORDERED_ACCESS_VIEW_DESC d{};
    d.Format = c.format;
    d.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
    d.Buffer = {c.firstElement, c.elements, c.format == DXGI_FORMAT_R32_TYPELESS ? UINT(D3D11_BUFFER_UAV_FLAG_RAW) : 0u};
    Com<ID3D11UnorderedAccessView> view;
    ASSERT_EQ(device->CreateUnorderedAccessView(buffer.get(), &d, view.out()), S_OK);
    ID3D11RenderTargetView* rtvs[] = {t.view.get()};
    ID3D11UnorderedAccessView* uavs[] = {view.get()};
    context->OMSetRenderTargetsAndUnorderedAccessViews(1, rtvs, nullptr, 1, 1, uavs, nullptr);
    D3D11_VIEWPORT vp{0, 0, 4, 4, 0, 1};
    context->RSSetViewports(1, &vp);
    Com<ID3D11PixelShader> p = ps(c.source);
    ASSERT_NE(p.get(), nullptr);
    fullScreen(p.get());
    std::vector<uint8_t> bytes = readBuffer(context, buffer.get());
    std::vector<uint32_t> got(bytes.size() / 4);
    std::memcpy(got.data(), bytes.data(), got.size() * 4);
    EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Sources, UavBufferTest, testing::ValuesIn(bufferViewCases),
    [](const testing::TestParamInfo<BufferViewCase>& info) { return info.param.name; });

TEST_F(UavBindingTest, BufferViewsOutsideTheBufferAreRefused)
{
    D3D11_BUFFER_DESC bd{64, D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0,
        UINT(D3D11_RESOURCE_MISC_BUFFER_STRUCTURED), 16};
    Com<ID3D11Buffer> buffer;
    ASSERT_EQ(device->CreateBuffer(&bd, nullptr, buffer.out()), S_OK);
    D3D11_UNORDERED_ACCESS_VIEW_DESC d{};
    d.Format = DXGI_FORMAT_UNKNOWN;
    d.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
    d.Buffer = {1, 4, 0};
    Com<ID3D11UnorderedAccessView> view;
    EXPECT_EQ(device->CreateUnorderedAccessView(buffer.get(), &d, view.out()), E_INVALIDARG);
    d.Buffer = {0, 4, 0};
    d.Format = DXGI_FORMAT_R32_FLOAT; // a structured buffer's view has no format
    EXPECT_EQ(device->CreateUnorderedAccessView(buffer.get(), &d, view.out()), E_INVALIDARG);
    d.Format = DXGI_FORMAT_UNKNOWN;
    d.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2D;
    EXPECT_EQ(device->CreateUnorderedAccessView(buffer.get(), &d, view.out()), E_INVALIDARG);
    d.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
    EXPECT_EQ(device->CreateUnorderedAccessView(buffer.get(), &d, view.out()), S_OK);
}

// A structured view's hidden counter: IncrementCounter gives each of the 16
// pixels its own index from the initial count on, Append stores at the
// counter's next index, and Consume reads downwards from it. The counters
// take no register: the views sit at u1 to u4 behind one render target.
TEST_F(UavBindingTest, HiddenCountersCountEachPixelOnce)
{
    Target t = makeTarget(4, 4);
    auto structured = [&](const std::vector<uint32_t>& first, UINT flags, Com<ID3D11Buffer>& buffer) {
        D3D11_BUFFER_DESC bd{UINT(first.size() * 4), D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0,
            D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, 4};
        D3D11_SUBRESOURCE_DATA init{first.data(), 0, 0};
        EXPECT_EQ(device->CreateBuffer(&bd, &init, buffer.out()), S_OK);
        D3D11_UNORDERED_ACCESS_VIEW_DESC d{};
        d.Format = DXGI_FORMAT_UNKNOWN;
        d.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
        d.Buffer = {0, UINT(first.size()), flags};
        Com<ID3D11UnorderedAccessView> view;
        EXPECT_EQ(device->CreateUnorderedAccessView(buffer.get(), &d, view.out()), S_OK);
        return view;
    };
    std::vector<uint32_t> consumed(20, 0);
    for (uint32_t i = 0; i < 20; ++i)
        consumed[i] = 1000 + i;
    Com<ID3D11Buffer> counted, appended, consumedBuffer, out;
    Com<ID3D11UnorderedAccessView> views[] = {
        structured(std::vector<uint32_t>(20, 9), D3D11_BUFFER_UAV_FLAG_COUNTER, counted),
        structured(std::vector<uint32_t>(20, 9), D3D11_BUFFER_UAV_FLAG_APPEND, appended),
        structured(consumed, D3D11_BUFFER_UAV_FLAG_APPEND, consumedBuffer),
        structured(std::vector<uint32_t>(16, 9), 0, out),
    };
    ID3D11RenderTargetView* rtvs[] = {t.view.get()};
    ID3D11UnorderedAccessView* uavs[] = {views[0].get(), views[1].get(), views[2].get(), views[3].get()};
    const UINT initialCounts[] = {2, 0, 18, UINT(-1)};
    context->OMSetRenderTargetsAndUnorderedAccessViews(1, rtvs, nullptr, 1, 4, uavs, initialCounts);
    D3D11_VIEWPORT vp{0, 0, 4, 4, 0, 1};
    context->RSSetViewports(1, &vp);
    Com<ID3D11PixelShader> p = ps(R"(
RWStructuredBuffer<uint> counted : register(u1);
AppendStructuredBuffer<uint> appended : register(u2);
ConsumeStructuredBuffer<uint> taken : register(u3);
RWStructuredBuffer<uint> results : register(u4);
float4 main(float4 pos : SV_Position) : sv_target
{
    uint i = uint(pos.y) * 4 + uint(pos.x);
    counted[counted.IncrementCounter()] = 100 + i;
    appended.Append(200 + i);
    results[i] = taken.Consume();
    return 0;
}
)");
    ASSERT_NE(p.get(), nullptr);
    fullScreen(p.get());
    auto words = [&](ID3D11Buffer* b) {
        std::vector<uint8_t> bytes = readBuffer(context, b);
        std::vector<uint32_t> w(bytes.size() / 4);
        std::memcpy(w.data(), bytes.data(), w.size() * 4);
        return w;
    };
    // Each pixel's word once, at the indices from the initial count on; the
    // order among pixels is the device's.
    std::vector<uint32_t> c = words(counted.get()), a = words(appended.get()), o = words(out.get());
    ASSERT_EQ(c.size(), 20u);
    ASSERT_EQ(a.size(), 20u);
    ASSERT_EQ(o.size(), 16u);
    EXPECT_EQ(std::vector<uint32_t>(c.begin(), c.begin() + 2), (std::vector<uint32_t>{9, 9}));
    EXPECT_EQ(std::vector<uint32_t>(c.begin() + 18, c.end()), (std::vector<uint32_t>{9, 9}));
    std::vector<uint32_t> middle(c.begin() + 2, c.begin() + 18), appendedFirst(a.begin(), a.begin() + 16);
    std::sort(middle.begin(), middle.end());
    std::sort(appendedFirst.begin(), appendedFirst.end());
    std::sort(o.begin(), o.end());
    std::vector<uint32_t> expectedCounted, expectedAppended, expectedConsumed;
    for (uint32_t i = 0; i < 16; ++i) {
        expectedCounted.push_back(100 + i);
        expectedAppended.push_back(200 + i);
        expectedConsumed.push_back(1000 + 2 + i); // the 18 from index 17 down
    }
    EXPECT_EQ(middle, expectedCounted);
    EXPECT_EQ(appendedFirst, expectedAppended);
    EXPECT_EQ(std::vector<uint32_t>(a.begin() + 16, a.end()), (std::vector<uint32_t>{9, 9, 9, 9}));
    EXPECT_EQ(o, expectedConsumed);
}

// A structured view that the program uses only through its hidden counter
// (IncrementCounter, DecrementCounter, a Consume whose value is dropped) is
// still used: reflection lists it under its own name at its register, of its
// kind with a counter, its stride its element's, and each of the 16 pixels of
// a draw over a 4x4 target moves its counter once. The counter is read back by
// a second draw that takes one index from it for each pixel. The view is the
// only one or sits beside a typed view, their registers given or not.
struct CounterOnlyKind {
    const char* name;
    const char* element;      // its declaration, "E" the element type
    const char* declaration;  // of `list`
    const char* use;          // of `list` in main
    D3D_SHADER_INPUT_TYPE type;
    UINT stride;              // of the element, in bytes
    UINT flags;               // of the view
    int step;                 // what each pixel adds to the counter
    bool consumeProbe;        // read the counter back by Consume (else IncrementCounter)
};

const CounterOnlyKind counterOnlyKinds[] = {
    {"Increment", "typedef uint E;", "RWStructuredBuffer<E>", "list.IncrementCounter();",
        D3D_SIT_UAV_RWSTRUCTURED_WITH_COUNTER, 4, D3D11_BUFFER_UAV_FLAG_COUNTER, 1, false},
    {"IncrementOfFloat3", "typedef float3 E;", "RWStructuredBuffer<E>", "list.IncrementCounter();",
        D3D_SIT_UAV_RWSTRUCTURED_WITH_COUNTER, 12, D3D11_BUFFER_UAV_FLAG_COUNTER, 1, false},
    {"Decrement", "struct E { float4 a; uint b; };", "RWStructuredBuffer<E>", "list.DecrementCounter();",
        D3D_SIT_UAV_RWSTRUCTURED_WITH_COUNTER, 20, D3D11_BUFFER_UAV_FLAG_COUNTER, -1, false},
    {"DroppedConsume", "typedef uint E;", "ConsumeStructuredBuffer<E>", "list.Consume();",
        D3D_SIT_UAV_CONSUME_STRUCTURED, 4, D3D11_BUFFER_UAV_FLAG_APPEND, -1, true},
};

struct CounterOnlyRow {
    std::string name;
    const CounterOnlyKind* kind;
    bool given;  // registers given
    bool other;  // a typed view beside it
    std::string source, probe;
};

void PrintTo(const CounterOnlyRow& row, std::ostream* out) { *out << row.name; }

std::vector<CounterOnlyRow> counterOnlyRows()
{
    std::vector<CounterOnlyRow> rows;
    for (const CounterOnlyKind& kind : counterOnlyKinds) {
        for (bool given : {true, false}) {
            for (bool other : {false, true}) {
                // After the one render target: the view at u1, the typed one at u2.
                const std::string head = std::string(kind.element) + "\n" + kind.declaration + " list"
                    + (given ? " : register(u1)" : "") + ";\n";
                std::string source = head
                    + (other ? std::string("RWTexture2D<float> other") + (given ? " : register(u2)" : "") + ";\n" : "")
                    + "float4 main(float4 p : SV_Position) : SV_Target\n{\n    " + kind.use + "\n"
                    + (other ? "    other[uint2(p.xy)] = 1;\n" : "") + "    return 1;\n}\n";
                std::string probe = std::string(kind.element) + "\n" + kind.declaration
                    + " list : register(u1);\nRWStructuredBuffer<uint> results : register(u3);\n"
                    + "float4 main(float4 p : SV_Position) : SV_Target\n{\n"
                    + "    results[uint(p.y) * 4 + uint(p.x)] = "
                    + (kind.consumeProbe ? "list.Consume();" : "list.IncrementCounter();") + "\n    return 1;\n}\n";
                rows.push_back({std::string(kind.name) + (given ? "AtGivenRegisters" : "Placed")
                        + (other ? "BesideATypedView" : "Alone"),
                    &kind, given, other, source, probe});
            }
        }
    }
    return rows;
}

class CounterOnlyViewTest : public DrawTest, public testing::WithParamInterface<CounterOnlyRow> {};

TEST_P(CounterOnlyViewTest, IsListedAndCounts)
{
    const CounterOnlyRow& row = GetParam();
    const CounterOnlyKind& kind = *row.kind;
    Compiled compiled = compileHlsl(row.source, "main", "ps_5_0");
    ASSERT_EQ(compiled.result, S_OK) << compiled.messages;
    ID3D11ShaderReflection* reflection = nullptr;
    ASSERT_EQ(D3DReflect(compiled.data(), compiled.size(), IID_ID3D11ShaderReflection,
                  reinterpret_cast<void**>(&reflection)),
        S_OK);
    D3D11_SHADER_DESC desc{};
    ASSERT_EQ(reflection->GetDesc(&desc), S_OK);
    std::vector<std::string> names;
    for (UINT i = 0; i < desc.BoundResources; ++i) {
        D3D11_SHADER_INPUT_BIND_DESC b{};
        EXPECT_EQ(reflection->GetResourceBindingDesc(i, &b), S_OK);
        names.push_back(b.Name);
        if (names.back() == "list") {
            EXPECT_EQ(b.Type, kind.type);
            EXPECT_EQ(b.BindPoint, 1u);
            EXPECT_EQ(b.BindCount, 1u);
            EXPECT_EQ(b.NumSamples, kind.stride);
        } else if (names.back() == "other") {
            EXPECT_EQ(b.Type, D3D_SIT_UAV_RWTYPED);
            EXPECT_EQ(b.BindPoint, 2u);
        }
    }
    reflection->Release();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, row.other ? (std::vector<std::string>{"list", "other"}) : (std::vector<std::string>{"list"}));

    // The counter starts at 40 with 40 elements whose words are their indices.
    const UINT elements = 40, pixelCount = 16, initial = 40;
    std::vector<uint32_t> first(elements * kind.stride / 4, 0);
    for (UINT e = 0; e < elements; ++e)
        first[e * kind.stride / 4] = e;
    D3D11_BUFFER_DESC bd{UINT(first.size() * 4), D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0,
        D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, kind.stride};
    D3D11_SUBRESOURCE_DATA init{first.data(), 0, 0};
    Com<ID3D11Buffer> listBuffer, results;
    ASSERT_EQ(device->CreateBuffer(&bd, &init, listBuffer.out()), S_OK);
    D3D11_UNORDERED_ACCESS_VIEW_DESC d{};
    d.Format = DXGI_FORMAT_UNKNOWN;
    d.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
    d.Buffer = {0, elements, kind.flags};
    Com<ID3D11UnorderedAccessView> listView, resultsView;
    ASSERT_EQ(device->CreateUnorderedAccessView(listBuffer.get(), &d, listView.out()), S_OK);
    std::vector<uint32_t> none(pixelCount, 0xFFFFFFFFu);
    D3D11_BUFFER_DESC rd{pixelCount * 4, D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0,
        D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, 4};
    D3D11_SUBRESOURCE_DATA rinit{none.data(), 0, 0};
    ASSERT_EQ(device->CreateBuffer(&rd, &rinit, results.out()), S_OK);
    d.Buffer = {0, pixelCount, 0};
    ASSERT_EQ(device->CreateUnorderedAccessView(results.get(), &d, resultsView.out()), S_OK);
    MadeView other = makeView(device, {2, DXGI_FORMAT_R32_FLOAT, 4, 4, 1, std::vector<uint32_t>(16, 0), {}});

    Target t = makeTarget(4, 4);
    ID3D11RenderTargetView* rtvs[] = {t.view.get()};
    ID3D11UnorderedAccessView* uavs[] = {listView.get(), row.other ? other.view.get() : nullptr, resultsView.get()};
    const UINT counts[] = {initial, UINT(-1), UINT(-1)};
    context->OMSetRenderTargetsAndUnorderedAccessViews(1, rtvs, nullptr, 1, 3, uavs, counts);
    D3D11_VIEWPORT vp{0, 0, 4, 4, 0, 1};
    context->RSSetViewports(1, &vp);
    Com<ID3D11PixelShader> p = ps(row.source.c_str());
    ASSERT_NE(p.get(), nullptr);
    fullScreen(p.get());
    Com<ID3D11PixelShader> probe = ps(row.probe.c_str());
    ASSERT_NE(probe.get(), nullptr);
    fullScreen(probe.get());

    // After the first draw the counter is initial + step * 16; the probe's
    // pixels take the 16 indices from it up (IncrementCounter) or read the
    // 16 elements below it (Consume), in the device's order.
    const UINT after = UINT(int(initial) + kind.step * int(pixelCount));
    std::vector<uint32_t> expected;
    for (UINT i = 0; i < pixelCount; ++i)
        expected.push_back(kind.consumeProbe ? after - pixelCount + i : after + i);
    std::vector<uint8_t> bytes = readBuffer(context, results.get());
    std::vector<uint32_t> got(bytes.size() / 4);
    std::memcpy(got.data(), bytes.data(), got.size() * 4);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    if (row.other) {
        EXPECT_EQ(pixels(other.texture.get(), 0, 0), std::vector<uint32_t>(16, bits(1.0f)));
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, CounterOnlyViewTest, testing::ValuesIn(counterOnlyRows()),
    [](const testing::TestParamInfo<CounterOnlyRow>& info) { return info.param.name; });

} // namespace
