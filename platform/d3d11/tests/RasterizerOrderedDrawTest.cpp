// Rasterizer-ordered views: the accesses of the pixels that overlapping
// primitives of one draw shade at the same place are made in the order of
// the primitives (those of an instance in the order of its vertices, the
// instances one after the other). Each primitive of a draw covers the pixel
// (1, 1) of a 256x256 target (large, so that a driver working in tiles has
// whole tiles in it), whose word of the view the pixel stage reads and
// writes back as v * 3 + c, c telling the primitive (its instance's data,
// SV_InstanceID, SV_PrimitiveID, SV_IsFrontFace): the word left after the
// draw spells out which primitives reached it in which order. The expected
// word is folded here from that order, with each triangle's facing from the
// winding Direct3D gives it (a strip's every second triangle with its first
// two vertices swapped; clockwise on the target is front).
// Every topology, drawn from vertices or from indices, once or as instances
// (with per-instance data of two step rates), through each kind of view;
// and each topology through a geometry stage that hands SV_PrimitiveID on.

#include "platform/d3d11/internal/Readback.h"
#include "platform/d3d11/tests/GlTestUtil.h"

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace d3d11gl;
using namespace d3d11gl::test;

namespace rasterizer_ordered_test {

struct Vertex {
    float x, y;
};

// The clip-space centre of pixel (1, 1) of a 4x4 target, and a row through it.
constexpr uint32_t side = 256; // of the target and of the view, in pixels
constexpr float centreX = 3.0f / side - 1, centreY = 1 - 3.0f / side;

// Three corners of a triangle over the whole target, clockwise on it.
constexpr Vertex cover[3] = {{-1, -1}, {-1, 3}, {3, -1}};

struct Topology {
    std::string name;
    D3D11_PRIMITIVE_TOPOLOGY topology;
    D3D11_CULL_MODE cull;
    std::vector<Vertex> vertices;
};

std::vector<Topology> makeTopologies()
{
    std::vector<Topology> out;
    out.push_back({"PointList", D3D11_PRIMITIVE_TOPOLOGY_POINTLIST, D3D11_CULL_NONE,
        std::vector<Vertex>(5, Vertex{centreX, centreY})});
    out.push_back({"LineList", D3D11_PRIMITIVE_TOPOLOGY_LINELIST, D3D11_CULL_NONE,
        {{-2, centreY}, {2, centreY}, {2, centreY}, {-2, centreY}, {-2, centreY}, {2, centreY}}});
    out.push_back({"LineStrip", D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP, D3D11_CULL_NONE,
        {{-2, centreY}, {2, centreY}, {-2, centreY}, {2, centreY}, {-2, centreY}}});
    // Triangles of both windings, one after the other.
    std::vector<Vertex> list;
    for (int k = 0; k < 4; ++k) {
        list.push_back(cover[0]);
        list.push_back(cover[k % 2 == 0 ? 1 : 2]);
        list.push_back(cover[k % 2 == 0 ? 2 : 1]);
    }
    // Each three vertices in a row are the corners: as Direct3D takes them,
    // the strip's triangles wind one way and the other by turns.
    std::vector<Vertex> strip;
    for (int k = 0; k < 6; ++k)
        strip.push_back(cover[k % 3]);
    for (D3D11_CULL_MODE cull : {D3D11_CULL_NONE, D3D11_CULL_BACK, D3D11_CULL_FRONT}) {
        const std::string suffix = cull == D3D11_CULL_NONE ? "" : cull == D3D11_CULL_BACK ? "CullBack" : "CullFront";
        out.push_back({"TriangleList" + suffix, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, cull, list});
        out.push_back({"TriangleStrip" + suffix, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, cull, strip});
    }
    return out;
}

const std::vector<Topology>& topologies()
{
    static const std::vector<Topology> all = makeTopologies();
    return all;
}

enum class Kind { Texture, Typed, Structured, Raw };

const char* kindName(Kind k)
{
    static const char* const names[] = {"Texture2D", "Buffer", "StructuredBuffer", "ByteAddressBuffer"};
    return names[int(k)];
}

std::string pixelSource(Kind k)
{
    std::string declaration, read, write;
    switch (k) {
    case Kind::Texture:
        declaration = "RasterizerOrderedTexture2D<uint> rov : register(u1);";
        read = "rov[p]";
        write = "rov[p] = v;";
        break;
    case Kind::Typed:
        declaration = "RasterizerOrderedBuffer<uint> rov : register(u1);";
        read = "rov[at]";
        write = "rov[at] = v;";
        break;
    case Kind::Structured:
        declaration = "RasterizerOrderedStructuredBuffer<uint> rov : register(u1);";
        read = "rov[at]";
        write = "rov[at] = v;";
        break;
    case Kind::Raw:
        declaration = "RasterizerOrderedByteAddressBuffer rov : register(u1);";
        read = "rov.Load(at * 4)";
        write = "rov.Store(at * 4, v);";
        break;
    }
    return declaration + R"(
struct In { float4 pos : SV_Position; nointerpolation uint inst : INST; nointerpolation uint tag : TAG; };
uint main(In i, uint prim : SV_PrimitiveID, bool front : SV_IsFrontFace) : SV_Target
{
    uint2 p = uint2(i.pos.xy);
    uint at = p.y * )" + std::to_string(side) + R"( + p.x;
    uint v = )" + read + R"( * 3 + i.tag * 1024 + i.inst * 64 + prim * 2 + (front ? 1 : 0);
    )" + write + R"(
    return v;
}
)";
}

const char* const vertexSource = R"(
struct Out { float4 pos : SV_Position; nointerpolation uint inst : INST; nointerpolation uint tag : TAG; };
Out main(float2 position : POSITION, uint a : TAGA, uint b : TAGB, uint inst : SV_InstanceID)
{
    Out o;
    o.pos = float4(position, 0.5, 1);
    o.inst = inst;
    o.tag = a * 16 + b;
    return o;
}
)";

// Per-instance data: TAGA steps every instance, TAGB every second one.
constexpr uint32_t tagsA[] = {1, 2, 3, 4};
constexpr uint32_t tagsB[] = {5, 6, 7};

// A geometry stage that hands each primitive on as it is, with its
// SV_PrimitiveID, which the pixel stage then reads from it.
std::string geometrySource(D3D11_PRIMITIVE_TOPOLOGY topology)
{
    const bool points = topology == D3D11_PRIMITIVE_TOPOLOGY_POINTLIST;
    const bool lines = topology == D3D11_PRIMITIVE_TOPOLOGY_LINELIST || topology == D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP;
    const std::string n = points ? "1" : lines ? "2" : "3";
    const std::string primitive = points ? "point" : lines ? "line" : "triangle";
    const std::string stream = points ? "PointStream" : lines ? "LineStream" : "TriangleStream";
    return R"(
struct V { float4 pos : SV_Position; nointerpolation uint inst : INST; nointerpolation uint tag : TAG; };
struct G { float4 pos : SV_Position; nointerpolation uint inst : INST; nointerpolation uint tag : TAG; uint prim : SV_PrimitiveID; };
[maxvertexcount()" + n + R"()]
void main()" + primitive + " V i[" + n + R"(], uint prim : SV_PrimitiveID, inout )" + stream + R"(<G> s)
{
    for (uint k = 0; k < )" + n + R"(; ++k) {
        G o;
        o.pos = i[k].pos;
        o.inst = i[k].inst;
        o.tag = i[k].tag;
        o.prim = prim;
        s.Append(o);
    }
}
)";
}

struct Case {
    size_t topology; // of topologies()
    bool indexed;
    bool instanced; // three instances from instance 1, else one from 0
    Kind kind;
    bool geometry = false; // a geometry stage between
};

// Whether Direct3D's triangle (a, b, c) faces the front with the default
// winding: clockwise as seen on the target, where clip space's y points up
// (a negative signed area in clip space's axes).
bool frontFacing(Vertex a, Vertex b, Vertex c)
{
    return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y) < 0;
}

// The word the draw leaves at pixel (1, 1), from `first`, folded over the
// primitives in Direct3D's order.
uint32_t expectedWord(const Topology& t, uint32_t instances, uint32_t startInstance, uint32_t first)
{
    const size_t n = t.vertices.size();
    struct Primitive {
        bool front;
    };
    std::vector<Primitive> primitives;
    switch (t.topology) {
    case D3D11_PRIMITIVE_TOPOLOGY_POINTLIST:
        primitives.assign(n, {true});
        break;
    case D3D11_PRIMITIVE_TOPOLOGY_LINELIST:
        primitives.assign(n / 2, {true});
        break;
    case D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP:
        primitives.assign(n - 1, {true});
        break;
    case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST:
        for (size_t k = 0; k + 3 <= n; k += 3)
            primitives.push_back({frontFacing(t.vertices[k], t.vertices[k + 1], t.vertices[k + 2])});
        break;
    default: // a strip: triangle k of vertices k, k + 1, k + 2, the first two swapped for odd k
        for (size_t k = 0; k + 3 <= n; ++k) {
            const Vertex a = t.vertices[k % 2 == 0 ? k : k + 1], b = t.vertices[k % 2 == 0 ? k + 1 : k];
            primitives.push_back({frontFacing(a, b, t.vertices[k + 2])});
        }
        break;
    }
    uint32_t v = first;
    for (uint32_t instance = 0; instance < instances; ++instance) {
        const uint32_t tag = tagsA[startInstance + instance] * 16 + tagsB[startInstance + instance / 2];
        for (uint32_t k = 0; k < primitives.size(); ++k) {
            const bool front = primitives[k].front;
            if ((t.cull == D3D11_CULL_BACK && !front) || (t.cull == D3D11_CULL_FRONT && front))
                continue;
            v = v * 3 + tag * 1024 + instance * 64 + k * 2 + (front ? 1 : 0);
        }
    }
    return v;
}

class RasterizerOrderedDrawTest : public DrawTest, public testing::WithParamInterface<Case> {
protected:
    static constexpr uint32_t firstWord = 7;

    // The view of `kind` at u1, every word firstWord, and what it views.
    Com<ID3D11UnorderedAccessView> makeView(Kind kind, Com<ID3D11Resource>& resource)
    {
        const std::vector<uint32_t> words(side * side, firstWord);
        Com<ID3D11UnorderedAccessView> view;
        if (kind == Kind::Texture) {
            D3D11_TEXTURE2D_DESC desc{side, side, 1, 1, DXGI_FORMAT_R32_UINT, {1, 0}, D3D11_USAGE_DEFAULT,
                D3D11_BIND_UNORDERED_ACCESS, 0, 0};
            D3D11_SUBRESOURCE_DATA init{words.data(), side * 4, 0};
            Com<ID3D11Texture2D> texture;
            EXPECT_EQ(device->CreateTexture2D(&desc, &init, texture.out()), S_OK);
            EXPECT_EQ(device->CreateUnorderedAccessView(texture.get(), nullptr, view.out()), S_OK);
            EXPECT_EQ(texture->QueryInterface(__uuidof(ID3D11Resource), reinterpret_cast<void**>(resource.out())), S_OK);
            return view;
        }
        const UINT misc = kind == Kind::Structured ? UINT(D3D11_RESOURCE_MISC_BUFFER_STRUCTURED)
            : kind == Kind::Raw                    ? UINT(D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS)
                                                   : 0u;
        D3D11_BUFFER_DESC bd{side * side * 4, D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0, misc, 4};
        D3D11_SUBRESOURCE_DATA init{words.data(), 0, 0};
        Com<ID3D11Buffer> buffer;
        EXPECT_EQ(device->CreateBuffer(&bd, &init, buffer.out()), S_OK);
        D3D11_UNORDERED_ACCESS_VIEW_DESC d{};
        d.Format = kind == Kind::Typed ? DXGI_FORMAT_R32_UINT : kind == Kind::Raw ? DXGI_FORMAT_R32_TYPELESS
                                                                                  : DXGI_FORMAT_UNKNOWN;
        d.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
        d.Buffer = {0, side * side, kind == Kind::Raw ? UINT(D3D11_BUFFER_UAV_FLAG_RAW) : 0u};
        EXPECT_EQ(device->CreateUnorderedAccessView(buffer.get(), &d, view.out()), S_OK);
        EXPECT_EQ(buffer->QueryInterface(__uuidof(ID3D11Resource), reinterpret_cast<void**>(resource.out())), S_OK);
        return view;
    }
};

TEST_P(RasterizerOrderedDrawTest, OverlappingPrimitivesReachTheViewInTheirOrder)
{
    const Case& c = GetParam();
    const Topology& t = topologies()[c.topology];
    Compiled vertexCode;
    Com<ID3D11VertexShader> v = vs(vertexSource, &vertexCode);
    Com<ID3D11PixelShader> p = ps(pixelSource(c.kind).c_str());
    ASSERT_TRUE(v.get() && p.get());
    Com<ID3D11GeometryShader> g;
    if (c.geometry) {
        g = makeShader<ID3D11GeometryShader>(geometrySource(t.topology).c_str(), "main", "gs_5_0",
            &ID3D11Device::CreateGeometryShader);
        ASSERT_TRUE(g.get());
    }
    const D3D11_INPUT_ELEMENT_DESC elements[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TAGA", 0, DXGI_FORMAT_R32_UINT, 1, 0, D3D11_INPUT_PER_INSTANCE_DATA, 1},
        {"TAGB", 0, DXGI_FORMAT_R32_UINT, 2, 0, D3D11_INPUT_PER_INSTANCE_DATA, 2}};
    Com<ID3D11InputLayout> layout;
    ASSERT_EQ(device->CreateInputLayout(elements, 3, vertexCode.data(), vertexCode.size(), layout.out()), S_OK);

    // The vertices after one unused vertex (drawn from vertex 1), or in
    // reverse after it, read through indices from index 1 with a base vertex of 1.
    const uint32_t n = uint32_t(t.vertices.size());
    std::vector<Vertex> stored{{9, 9}};
    std::vector<uint16_t> indices{0};
    for (uint32_t k = 0; k < n; ++k) {
        stored.push_back(t.vertices[c.indexed ? n - 1 - k : k]);
        indices.push_back(uint16_t(n - 1 - k));
    }
    auto vertexBuffer = makeBuffer(D3D11_BIND_VERTEX_BUFFER, stored.data(), UINT(stored.size() * sizeof(Vertex)));
    auto indexBuffer = makeBuffer(D3D11_BIND_INDEX_BUFFER, indices.data(), UINT(indices.size() * 2));
    auto aBuffer = makeBuffer(D3D11_BIND_VERTEX_BUFFER, tagsA, sizeof tagsA);
    auto bBuffer = makeBuffer(D3D11_BIND_VERTEX_BUFFER, tagsB, sizeof tagsB);
    ID3D11Buffer* buffers[] = {vertexBuffer.get(), aBuffer.get(), bBuffer.get()};
    const UINT strides[] = {sizeof(Vertex), 4, 4}, offsets[] = {0, 0, 0};
    context->IASetVertexBuffers(0, 3, buffers, strides, offsets);
    context->IASetIndexBuffer(indexBuffer.get(), DXGI_FORMAT_R16_UINT, 0);
    context->IASetInputLayout(layout.get());
    context->IASetPrimitiveTopology(t.topology);

    D3D11_RASTERIZER_DESC rd{D3D11_FILL_SOLID, t.cull, FALSE, 0, 0, 0, TRUE, FALSE, FALSE, FALSE};
    Com<ID3D11RasterizerState> raster;
    ASSERT_EQ(device->CreateRasterizerState(&rd, raster.out()), S_OK);
    context->RSSetState(raster.get());

    Target target = makeTarget(side, side, DXGI_FORMAT_R32_UINT);
    Com<ID3D11Resource> resource;
    Com<ID3D11UnorderedAccessView> view = makeView(c.kind, resource);
    ASSERT_TRUE(view.get() && resource.get());
    ID3D11RenderTargetView* rtvs[] = {target.view.get()};
    ID3D11UnorderedAccessView* uavs[] = {view.get()};
    context->OMSetRenderTargetsAndUnorderedAccessViews(1, rtvs, nullptr, 1, 1, uavs, nullptr);
    D3D11_VIEWPORT vp{0, 0, float(side), float(side), 0, 1};
    context->RSSetViewports(1, &vp);
    context->VSSetShader(v.get(), nullptr, 0);
    context->GSSetShader(g.get(), nullptr, 0);
    context->PSSetShader(p.get(), nullptr, 0);
    const UINT instances = c.instanced ? 3 : 1, startInstance = c.instanced ? 1 : 0;
    if (c.indexed)
        context->DrawIndexedInstanced(n, instances, 1, 1, startInstance);
    else
        context->DrawInstanced(n, instances, 1, startInstance);

    std::vector<uint8_t> bytes = c.kind == Kind::Texture ? readTexture(context, resource.get())
                                                         : readBuffer(context, resource.get());
    ASSERT_EQ(bytes.size(), side * side * 4);
    uint32_t got = 0;
    std::memcpy(&got, bytes.data() + (1 * side + 1) * 4, 4);
    EXPECT_EQ(got, expectedWord(t, instances, startInstance, firstWord));
}

std::vector<Case> cases()
{
    std::vector<Case> out;
    for (size_t t = 0; t < topologies().size(); ++t)
        for (bool indexed : {false, true})
            for (bool instanced : {false, true})
                for (Kind kind : {Kind::Texture, Kind::Typed, Kind::Structured, Kind::Raw})
                    out.push_back({t, indexed, instanced, kind});
    for (size_t t = 0; t < topologies().size(); ++t)
        out.push_back({t, false, true, Kind::Texture, true});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Draws, RasterizerOrderedDrawTest, testing::ValuesIn(cases()),
    [](const testing::TestParamInfo<Case>& info) {
        const Case& c = info.param;
        return topologies()[c.topology].name + (c.indexed ? "Indexed" : "") + (c.instanced ? "Instanced" : "")
            + (c.geometry ? "Geometry" : "") + kindName(c.kind);
    });

} // namespace rasterizer_ordered_test
