// Strips drawn through indices are cut at the largest index of the index
// buffer's format (0xFFFF for 16-bit, 0xFFFFFFFF for 32-bit indices): the
// strip ends there and a new one starts with the next index, its first
// triangle even (not swapped), while SV_PrimitiveID counts on through the
// draw. Each vertex's place comes from SV_VertexID only, so that an index
// taken for a vertex would draw a primitive of its own. Every primitive
// covers pixel (1, 1); the pixel stage there either adds to counts through a
// read-write view (how many primitives face each way, which primitive
// numbers, which instances) or, through a rasterizer-ordered view, folds
// each primitive in order into one word. The default rasterizer state culls
// the triangles facing back, so a strip's winding parity decides which ones
// are drawn. The expected words are computed here from the index list by
// Direct3D's rule.
// Line and triangle strips, 16- and 32-bit indices, cuts at the start, in
// the middle, at the end and several in a row, once or as instances.

#include "platform/d3d11/internal/Readback.h"
#include "platform/d3d11/tests/GlTestUtil.h"

#include <cstring>
#include <string>
#include <vector>

using namespace d3d11gl;
using namespace d3d11gl::test;

namespace strip_cut_test {

struct Vertex {
    float x, y;
};

constexpr uint32_t side = 16; // of the target, in pixels
constexpr float centreY = 1 - 3.0f / side; // the row of pixel (1, 1)
// Three corners of a triangle over the whole target, clockwise on it.
constexpr Vertex cover[3] = {{-1, -1}, {-1, 3}, {3, -1}};
constexpr uint32_t cut = 0xFFFFFFFF; // stands for the cut index in the lists below

struct Placement {
    const char* name;
    std::vector<uint32_t> indices;
};

const std::vector<Placement>& placements()
{
    static const std::vector<Placement> all = {
        {"CutAtStart", {cut, 0, 1, 2, 3, 4, 5}},
        {"CutInMiddle", {0, 1, 2, 3, cut, 4, 5, 6, 7}},
        {"CutAtEnd", {0, 1, 2, 3, 4, 5, cut}},
        {"ConsecutiveCuts", {0, 1, 2, cut, cut, 3, 4, 5, 6, cut, 7, 8, 9}},
    };
    return all;
}

struct Case {
    bool wide; // 32-bit indices
    bool triangles;
    size_t placement;
    bool instanced; // two instances
    bool ordered; // through a rasterizer-ordered view
};

// A vertex's place from its number: a triangle's corner by the number's
// remainder by 3, a line's end by its parity with bit 15 and up folded in,
// so that a cut index taken for a vertex after an odd one (in CutAtEnd)
// makes a line of its own.
std::string vertexSource(bool triangles)
{
    const std::string place = triangles
        ? "static const float2 corners[3] = {float2(-1, -1), float2(-1, 3), float2(3, -1)};\n"
          "    o.pos = float4(corners[id % 3], 0.5, 1);"
        : "o.pos = float4(((id ^ (id >> 15)) & 1) == 0 ? -2.0 : 2.0, " + std::to_string(centreY) + ", 0.5, 1);";
    return R"(
struct Out { float4 pos : SV_Position; nointerpolation uint inst : INST; };
Out main(uint id : SV_VertexID, uint inst : SV_InstanceID)
{
    Out o;
    )" + place + R"(
    o.inst = inst;
    return o;
}
)";
}

const char* const countingPixel = R"(
RWByteAddressBuffer counts : register(u1);
struct In { float4 pos : SV_Position; nointerpolation uint inst : INST; };
uint main(In i, uint prim : SV_PrimitiveID, bool front : SV_IsFrontFace) : SV_Target
{
    if (all(uint2(i.pos.xy) == uint2(1, 1))) {
        counts.InterlockedAdd(front ? 0u : 4u, 1u);
        counts.InterlockedAdd(8u, 1u << prim);
        counts.InterlockedAdd(12u, i.inst + 1u);
    }
    return 1;
}
)";

const char* const orderedPixel = R"(
RasterizerOrderedByteAddressBuffer rov : register(u1);
struct In { float4 pos : SV_Position; nointerpolation uint inst : INST; };
uint main(In i, uint prim : SV_PrimitiveID, bool front : SV_IsFrontFace) : SV_Target
{
    if (all(uint2(i.pos.xy) == uint2(1, 1)))
        rov.Store(0, rov.Load(0) * 3 + i.inst * 64 + prim * 2 + (front ? 1 : 0));
    return 1;
}
)";

// Whether the triangle (a, b, c) faces the front with the default winding:
// clockwise as seen on the target, where clip space's y points up.
bool frontFacing(Vertex a, Vertex b, Vertex c)
{
    return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y) < 0;
}

struct Primitive {
    uint32_t number;
    bool front;
};

// An instance's primitives by Direct3D's rule: each run of indices between
// cuts is a strip of its own, a triangle strip's odd triangles with their
// first two vertices swapped; the numbers go on over the cuts.
std::vector<Primitive> primitives(const std::vector<uint32_t>& indices, bool triangles)
{
    std::vector<Primitive> out;
    std::vector<uint32_t> run;
    const uint32_t n = triangles ? 3 : 2;
    for (uint32_t index : indices) {
        if (index == cut) {
            run.clear();
            continue;
        }
        run.push_back(index);
        if (run.size() < n)
            continue;
        const uint32_t k = uint32_t(run.size() - n); // of the triangle in its strip
        bool front = true;
        if (triangles) {
            const uint32_t a = run[k % 2 == 0 ? k : k + 1], b = run[k % 2 == 0 ? k + 1 : k];
            front = frontFacing(cover[a % 3], cover[b % 3], cover[run[k + 2] % 3]);
        }
        out.push_back({uint32_t(out.size()), front});
    }
    return out;
}

constexpr uint32_t firstWord = 7;

class StripCutDrawTest : public DrawTest, public testing::WithParamInterface<Case> {};

TEST_P(StripCutDrawTest, CutIndexStartsANewStrip)
{
    const Case& c = GetParam();
    Com<ID3D11VertexShader> v = vs(vertexSource(c.triangles).c_str());
    Com<ID3D11PixelShader> p = ps(c.ordered ? orderedPixel : countingPixel);
    ASSERT_TRUE(v.get() && p.get());

    // The list after one unused index, drawn from index 1.
    const std::vector<uint32_t>& list = placements()[c.placement].indices;
    const uint32_t size = c.wide ? 4 : 2;
    std::vector<uint8_t> bytes(size_t(list.size() + 1) * size);
    for (size_t k = 0; k < list.size(); ++k) {
        const uint32_t index = list[k] == cut ? (c.wide ? 0xFFFFFFFFu : 0xFFFFu) : list[k];
        std::memcpy(bytes.data() + (k + 1) * size, &index, size); // little-endian: the low bytes first
    }
    auto indexBuffer = makeBuffer(D3D11_BIND_INDEX_BUFFER, bytes.data(), UINT(bytes.size()));
    context->IASetIndexBuffer(indexBuffer.get(), c.wide ? DXGI_FORMAT_R32_UINT : DXGI_FORMAT_R16_UINT, 0);
    context->IASetInputLayout(nullptr);
    context->IASetPrimitiveTopology(
        c.triangles ? D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP : D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP);

    const uint32_t words[4] = {c.ordered ? firstWord : 0, 0, 0, 0};
    D3D11_BUFFER_DESC bd{sizeof words, D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0,
        D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS, 0};
    D3D11_SUBRESOURCE_DATA init{words, 0, 0};
    Com<ID3D11Buffer> buffer;
    ASSERT_EQ(device->CreateBuffer(&bd, &init, buffer.out()), S_OK);
    D3D11_UNORDERED_ACCESS_VIEW_DESC d{};
    d.Format = DXGI_FORMAT_R32_TYPELESS;
    d.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
    d.Buffer = {0, 4, D3D11_BUFFER_UAV_FLAG_RAW};
    Com<ID3D11UnorderedAccessView> view;
    ASSERT_EQ(device->CreateUnorderedAccessView(buffer.get(), &d, view.out()), S_OK);

    Target target = makeTarget(side, side, DXGI_FORMAT_R32_UINT);
    ID3D11RenderTargetView* rtvs[] = {target.view.get()};
    ID3D11UnorderedAccessView* uavs[] = {view.get()};
    context->OMSetRenderTargetsAndUnorderedAccessViews(1, rtvs, nullptr, 1, 1, uavs, nullptr);
    D3D11_VIEWPORT vp{0, 0, float(side), float(side), 0, 1};
    context->RSSetViewports(1, &vp);
    context->VSSetShader(v.get(), nullptr, 0);
    context->PSSetShader(p.get(), nullptr, 0);
    const UINT instances = c.instanced ? 2 : 1;
    context->DrawIndexedInstanced(UINT(list.size()), instances, 1, 0, 0);

    const std::vector<Primitive> drawn = primitives(list, c.triangles);
    uint32_t expected[4] = {c.ordered ? firstWord : 0, 0, 0, 0};
    for (uint32_t instance = 0; instance < instances; ++instance)
        for (const Primitive& q : drawn) {
            if (!q.front) // culled by the default rasterizer state
                continue;
            if (c.ordered) {
                expected[0] = expected[0] * 3 + instance * 64 + q.number * 2 + (q.front ? 1 : 0);
                continue;
            }
            ++expected[q.front ? 0 : 1];
            expected[2] += 1u << q.number;
            expected[3] += instance + 1;
        }
    std::vector<uint8_t> got = readBuffer(context, buffer.get());
    ASSERT_EQ(got.size(), sizeof words);
    uint32_t gotWords[4];
    std::memcpy(gotWords, got.data(), sizeof gotWords);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(gotWords[k], expected[k]) << "word " << k;
}

std::vector<Case> cases()
{
    std::vector<Case> out;
    for (bool wide : {false, true})
        for (bool triangles : {false, true})
            for (size_t placement = 0; placement < placements().size(); ++placement)
                for (bool instanced : {false, true})
                    for (bool ordered : {false, true})
                        out.push_back({wide, triangles, placement, instanced, ordered});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Draws, StripCutDrawTest, testing::ValuesIn(cases()),
    [](const testing::TestParamInfo<Case>& info) {
        const Case& c = info.param;
        return std::string(c.triangles ? "TriangleStrip" : "LineStrip") + (c.wide ? "32" : "16")
            + placements()[c.placement].name + (c.instanced ? "Instanced" : "") + (c.ordered ? "Ordered" : "");
    });

} // namespace strip_cut_test
