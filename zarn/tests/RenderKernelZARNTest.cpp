// The render kernel over the real layer: what reaches the immediate device
// context for each binding, draw and clear (seen through a recording context),
// and the format queries.

#include "zarn/tests/KernelTestSupport.h"

#include "vandril/image/DxgiFormat.h"

#include <algorithm>
#include <span>
#include <string>
#include <thread>

namespace zarn_test {
namespace {

// Every stage set in this file that draws the screen quad starts from this vertex stage.
const char* const kVertex = kQuadVertexShader;

// Every covered pixel comes out opaque red, the value kRed encodes, so a pixel check needs no
// texture or constants.
const char* kColourPixel = R"(
struct VsOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
float4 psmain(VsOut i) : SV_Target { return float4(1, 0, 0, 1); }
)";

// Control points pass through; the hull makes one triangle of factor 1.
const char* kPatchVertex = R"(
struct VsIn { float3 pos : POSITION; float2 uv : TEXCOORD0; };
struct Cp { float4 pos : CPOINT; };
Cp vsmain(VsIn i) { Cp o; o.pos = float4(i.pos, 1); return o; }
)";
// Each output control point is the input point at the same id. With every edge and inside factor
// at 1 and integer partitioning, the domain stage is handed the patch's own three corners, so the
// drawn area is the same as without tessellation.
const char* kHull = R"(
struct Cp { float4 pos : CPOINT; };
struct Factors { float edges[3] : SV_TessFactor; float inside : SV_InsideTessFactor; };
Factors patchFactors(InputPatch<Cp, 3> patch) {
    Factors f; f.edges[0] = 1; f.edges[1] = 1; f.edges[2] = 1; f.inside = 1; return f;
}
[domain("tri")] [partitioning("integer")] [outputtopology("triangle_cw")] [outputcontrolpoints(3)]
[patchconstantfunc("patchFactors")]
Cp hsmain(InputPatch<Cp, 3> patch, uint id : SV_OutputControlPointID) { return patch[id]; }
)";
// The barycentric weights in b sum to one, so each generated point lies on the patch triangle. uv
// is set to zero because the pixel stage's input declares TEXCOORD0 but never reads it.
const char* kDomain = R"(
struct Cp { float4 pos : CPOINT; };
struct Factors { float edges[3] : SV_TessFactor; float inside : SV_InsideTessFactor; };
struct DsOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
[domain("tri")]
DsOut dsmain(Factors f, float3 b : SV_DomainLocation, const OutputPatch<Cp, 3> patch) {
    DsOut o; o.pos = patch[0].pos * b.x + patch[1].pos * b.y + patch[2].pos * b.z; o.uv = 0; return o;
}
)";
// Appends the three input vertices unchanged, which is all that maxvertexcount(3) allows, so the
// geometry stage leaves the triangle as it was.
const char* kGeometry = R"(
struct VsOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
[maxvertexcount(3)]
void gsmain(triangle VsOut input[3], inout TriangleStream<VsOut> output) {
    for (int i = 0; i < 3; ++i) { output.Append(input[i]); }
}
)";

// Texel and pixel values are compared as packed rgba words, so one constant serves both the
// texture contents and the expected pixel.
constexpr uint32_t kRed = rgba(255, 0, 0, 255);

// Layouts are cached by their element array: a second request with the same elements gives back an
// equal object and adds no entry to the cache.
TEST_F(KernelTest, IdenticalElementArraysShareOneLayout) {
    auto first = quadLayout();
    auto second = quadLayout();
    EXPECT_EQ(first, second);
    EXPECT_EQ(kernel->cachedLayoutCount(), 1u);
}

// The empty middle entry is skipped. a and b go to consecutive input slots from zero, each with a
// 20-byte stride.
TEST_F(KernelTest, OccupiedVertexSlotsArePackedFromInputSlotZero) {
    auto shader = makeShader({kVertex, "", "", "", kColourPixel});
    auto a = quad(-1, -1, 0, 1);
    auto b = quad(0, -1, 1, 1);
    ScopedRecording recording(*context);
    kernel->beginFrame();
    kernel->setShader(shader);
    const std::shared_ptr<VertexBuffer> buffers[] = {a, nullptr, b};
    // The vertex count is left as std::nullopt, so the kernel takes it from the bound buffers. The
    // quad gives six vertices, two triangles.
    kernel->draw({quadLayout(), buffers, 1, 0, std::nullopt});
    const auto* dc = recording.recorder;
    EXPECT_EQ(dc->vertexStart, 0u);
    EXPECT_EQ(dc->vertexBuffers,
              (std::vector{static_cast<ID3D11Buffer*>(a->nativeHandle()), static_cast<ID3D11Buffer*>(b->nativeHandle())}));
    EXPECT_EQ(dc->vertexStrides, (std::vector<UINT>{20, 20}));
    ASSERT_EQ(dc->draws.size(), 1u);
    EXPECT_EQ(dc->draws[0].count, 6u);
}

// The element size picks the index format: 2 bytes gives R16_UINT and 4 gives R32_UINT. The
// buffer's byte size is six indices times that size, 12 or 24 bytes.
TEST_F(KernelTest, IndexFormatFollowsBytesPerIndex) {
    auto shader = makeShader({kVertex, "", "", "", kColourPixel});
    auto vertices = quad(-1, -1, 1, 1);
    const std::shared_ptr<VertexBuffer> buffers[] = {vertices};
    const uint32_t indices32[6] = {0, 1, 2, 3, 4, 5};
    const uint16_t indices16[6] = {0, 1, 2, 3, 4, 5};
    struct Row {
        uint32_t indexSize;
        const void* data;
        DXGI_FORMAT format;
    } rows[] = {{2, indices16, DXGI_FORMAT_R16_UINT}, {4, indices32, DXGI_FORMAT_R32_UINT}};
    for (const Row& row : rows) {
        std::shared_ptr<IndexBuffer> index = kernel->createIndexBuffer({row.data, 0, 6, row.indexSize});
        ASSERT_EQ(index->byteSize, 6 * row.indexSize);
        // Each row records its own frame, closed by endFrame before the checks, so no call from
        // the other row's draw can appear in the recording.
        ScopedRecording recording(*context);
        kernel->beginFrame();
        kernel->setShader(shader);
        kernel->drawIndexed({quadLayout(), index, buffers, 1, 0, std::nullopt});
        kernel->endFrame();
        EXPECT_EQ(recording.recorder->indexFormat, row.format) << row.indexSize << " bytes per index";
        ASSERT_EQ(recording.recorder->draws.size(), 1u);
        EXPECT_TRUE(recording.recorder->draws[0].indexed);
        EXPECT_EQ(recording.recorder->draws[0].count, 6u);
    }
}

// A triangle covering the left half of the window's lower half: (-1,-1),
// (-1,1), (0,-1) in clip space.
std::shared_ptr<VertexBuffer> triangleBuffer(RenderKernel& kernel) {
    // The uv values are zero because the colour stage ignores them.
    const QuadVertex vertices[3] = {{-1, -1, 0, 0, 0}, {-1, 1, 0, 0, 0}, {0, -1, 0, 0, 0}};
    VertexBufferDesc desc;
    desc.initialData = vertices;
    // The stride is sizeof(QuadVertex), so this buffer fits the same quadLayout the quad draws
    // use.
    desc.stride = sizeof(QuadVertex);
    desc.vertexCount = 3;
    return kernel.createVertexBuffer(desc);
}

// hullSets and geometrySets are the numbers of shader-set calls the recorder expects at stage
// indices 1 and 3. Those indices follow the StageTexts order used below: vertex, hull, domain,
// geometry, pixel.
struct StageRow {
    const char* name;
    StageTexts texts;
    D3D11_PRIMITIVE_TOPOLOGY topology;
    int hullSets;
    int geometrySets;
};

class KernelStageTest : public KernelTest, public testing::WithParamInterface<StageRow> {};

// Only the draw is recorded, inside the braces. The back buffer is read after the recording ends,
// so the readback does not mix with the calls being checked.
TEST_P(KernelStageTest, DrawsThroughTheStages) {
    const StageRow& row = GetParam();
    auto shader = makeShader(row.texts);
    ASSERT_TRUE(shader->isValid());
    auto vertices = triangleBuffer(*kernel);
    const std::shared_ptr<VertexBuffer> buffers[] = {vertices};
    const float black[4] = {0, 0, 0, 1};
    {
        ScopedRecording recording(*context);
        kernel->beginFrame();
        kernel->clear(ClearColor, black);
        kernel->setShader(shader);
        kernel->draw({quadLayout(), buffers, 1, 0, std::nullopt});
        const auto* dc = recording.recorder;
        // With a hull stage the input must be a patch list, so the expected topology differs
        // between the rows.
        EXPECT_EQ(dc->topology, row.topology);
        EXPECT_EQ(int(dc->stages[1].shaders.size()), row.hullSets);
        EXPECT_EQ(int(dc->stages[3].shaders.size()), row.geometrySets);
    }
    const std::vector<uint32_t> image = backBuffer();
    // (4, 90) lies near the lower left corner, inside the triangle. (120, 4) is at the top right,
    // outside it, and keeps the black clear colour.
    EXPECT_EQ(pixel(image, 4, 90), kRed) << "inside the triangle";
    EXPECT_EQ(pixel(image, 120, 4), rgba(0, 0, 0, 255)) << "outside";
}

// Topology 35 is Direct3D 11's three-control-point patch list, which a hull stage declaring
// InputPatch<Cp, 3> needs. The plain and geometry rows keep the triangle list.
INSTANTIATE_TEST_SUITE_P(Stages, KernelStageTest,
                         testing::Values(StageRow{"VertexPixel", {kVertex, "", "", "", kColourPixel},
                                                  D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, 0, 0},
                                         StageRow{"HullThreeControlPoints",
                                                  {kPatchVertex, kHull, kDomain, "", kColourPixel},
                                                  D3D11_PRIMITIVE_TOPOLOGY(35), 1, 0},
                                         StageRow{"Geometry", {kVertex, "", "", kGeometry, kColourPixel},
                                                  D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, 0, 1}),
                         [](const testing::TestParamInfo<StageRow>& info) { return std::string(info.param.name); });

// The rect's first value becomes TopLeftY (10) and its second TopLeftX (20). Both far edges, 50000
// and 40000, pass 32767, so each is cut there and the extent is measured from the near edge: width
// 32767 - 20 = 32747, height 32767 - 10 = 32757.
TEST_F(KernelTest, ViewportExtentIsCutAt32767) {
    auto shader = makeShader({kVertex, "", "", "", kColourPixel});
    auto vertices = quad(-1, -1, 1, 1);
    const std::shared_ptr<VertexBuffer> buffers[] = {vertices};
    ScopedRecording recording(*context);
    kernel->beginFrame();
    kernel->viewport.set(PixelRect{10, 20, 50000, 40000});
    kernel->setShader(shader);
    kernel->draw({quadLayout(), buffers, 1, 0, std::nullopt});
    ASSERT_EQ(recording.recorder->viewports.size(), 1u);
    const D3D11_VIEWPORT& v = recording.recorder->viewports[0];
    EXPECT_EQ(v.TopLeftX, 20.0f);
    EXPECT_EQ(v.TopLeftY, 10.0f);
    EXPECT_EQ(v.Width, 32767.0f - 20.0f);
    EXPECT_EQ(v.Height, 32767.0f - 10.0f);
    EXPECT_EQ(v.MinDepth, 0.0f);
    EXPECT_EQ(v.MaxDepth, 1.0f);
}

// A depth-only clear still binds targets, one call holding the depth view and no colour view. It
// issues one depth clear with only the depth flag and no colour clear.
TEST_F(KernelTest, DepthClearBindsNoColourTarget) {
    ScopedRecording recording(*context);
    kernel->clear(ClearDepth, nullptr);
    const auto* dc = recording.recorder;
    ASSERT_EQ(dc->targets.size(), 1u);
    EXPECT_TRUE(dc->targets[0].views.empty());
    EXPECT_EQ(dc->targets[0].depth, context->depthStencilView.get());
    EXPECT_TRUE(dc->colourClears.empty());
    ASSERT_EQ(dc->depthClears.size(), 1u);
    EXPECT_EQ(dc->depthClears[0].flags, UINT(D3D11_CLEAR_DEPTH));
}

// After a failed resize the context has no views: clear binds and clears nothing.
TEST_F(KernelTest, ClearWithoutViewsDoesNothing) {
    // Moving both views out of the context imitates the state after a failed resize. They are
    // moved back at the end so that the rest of the fixture finds the context whole.
    ComPtr<ID3D11RenderTargetView> colour = std::move(context->backBufferView);
    ComPtr<ID3D11DepthStencilView> depth = std::move(context->depthStencilView);
    {
        ScopedRecording recording(*context);
        const float white[4] = {1, 1, 1, 1};
        // Neither a combined clear nor a depth-only clear may bind or clear anything once both
        // views are gone.
        kernel->clear(ClearColor | ClearDepth | ClearStencil, white);
        kernel->clear(ClearDepth, white);
        EXPECT_TRUE(recording.recorder->targets.empty());
        EXPECT_TRUE(recording.recorder->colourClears.empty());
        EXPECT_TRUE(recording.recorder->depthClears.empty());
    }
    context->backBufferView = std::move(colour);
    context->depthStencilView = std::move(depth);
}

// Binding the same texture again at the same key changes nothing and leaves a single pending
// entry. A different texture at that key marks the textures again.
TEST_F(KernelTest, SameTextureTwiceMarksTexturesOnce) {
    auto texture = makeTexture(1, 1, {kRed});
    const Shader::TextureKey key(HashedString("gTexture"), 0);
    kernel->setTexture(key, texture);
    EXPECT_TRUE(kernel->texturesDirty);
    // The flag is cleared by hand so that the next call shows whether it sets the flag itself.
    kernel->texturesDirty = false;
    kernel->setTexture(key, texture);
    EXPECT_FALSE(kernel->texturesDirty);
    EXPECT_EQ(kernel->pendingTextures().size(), 1u);
    kernel->setTexture(key, makeTexture(1, 1, {0}));
    EXPECT_TRUE(kernel->texturesDirty);
}

// A shader that fails to compile makes the draw a no-op. The draw also unbinds the shader and
// drops the textures and samplers that were set for it.
TEST_F(KernelTest, DrawWithInvalidShaderDrawsNothingAndDropsBindings) {
    auto broken = makeShader({kVertex, "", "", "", "float4 psmain( : SV_Target { return 1; }"}, true);
    ASSERT_FALSE(broken->isValid());
    auto vertices = quad(-1, -1, 1, 1);
    const std::shared_ptr<VertexBuffer> buffers[] = {vertices};
    ScopedRecording recording(*context);
    kernel->beginFrame();
    kernel->setShader(broken);
    kernel->setTexture(Shader::TextureKey(HashedString("gTexture"), 0), makeTexture(1, 1, {kRed}));
    kernel->setSampler(Shader::SamplerKey(HashedString("gSampler"), 0), pointSampler());
    kernel->draw({quadLayout(), buffers, 1, 0, std::nullopt});
    EXPECT_TRUE(recording.recorder->draws.empty());
    EXPECT_FALSE(kernel->boundShader.value);
    EXPECT_TRUE(kernel->pendingTextures().empty());
    EXPECT_TRUE(kernel->samplerBindings.empty());
}

TEST_F(KernelTest, DrawWithoutBuffersOrCountDrawsNothing) {
    auto shader = makeShader({kVertex, "", "", "", kColourPixel});
    ScopedRecording recording(*context);
    kernel->beginFrame();
    kernel->setShader(shader);
    // With no buffers to count from and no explicit count, nothing is drawn. An explicit count of
    // 3 draws even without buffers.
    kernel->draw({quadLayout(), {}, 1, 0, std::nullopt});
    EXPECT_TRUE(recording.recorder->draws.empty());
    kernel->draw({quadLayout(), {}, 1, 0, 3u});
    EXPECT_EQ(recording.recorder->draws.size(), 1u);
}

// More samplers than one draw takes: the first 16 by key order are bound,
// the rest dropped with one error.
TEST_F(KernelTest, SeventeenSamplersBindSixteenWithOneError) {
    // Sixteen samplers on registers s0 to s15, each read in the sum, so the compiled stage reports
    // all sixteen, as samplerCount checks.
    std::string pixel = "Texture2D gTexture : register(t0);\n";
    std::string sum = "float4 c = 0;\n";
    std::vector<HashedString> names;
    for (int i = 0; i < 16; ++i) {
        pixel += "SamplerState gS" + std::to_string(i) + " : register(s" + std::to_string(i) + ");\n";
        sum += "c += gTexture.Sample(gS" + std::to_string(i) + ", i.uv);\n";
        names.emplace_back("gS" + std::to_string(i));
    }
    pixel += "struct VsOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };\n"
             "float4 psmain(VsOut i) : SV_Target {\n" + sum + "return c / 16; }\n";
    auto shader = makeShader({kVertex, "", "", "", pixel});
    ASSERT_TRUE(shader->isValid());
    ASSERT_EQ(shader->samplerCount(), 16u);
    // A seventeenth binding whose hash sorts after all sixteen, so it is the one dropped.
    const uint64_t highest = std::max_element(names.begin(), names.end(), [](auto& a, auto& b) {
                                 return a.hash() < b.hash();
                             })->hash();
    HashedString extra;
    // extra starts out empty, so the loop runs at least once. It then tries gExtra0, gExtra1 and
    // so on until a name hashes above every shader sampler.
    for (int i = 0; extra.empty() || extra.hash() <= highest; ++i) {
        extra = HashedString("gExtra" + std::to_string(i));
    }
    auto sampler = pointSampler();
    auto vertices = quad(-1, -1, 1, 1);
    const std::shared_ptr<VertexBuffer> buffers[] = {vertices};
    ScopedRecording recording(*context);
    kernel->beginFrame();
    kernel->setShader(shader);
    for (const HashedString& name : names) {
        kernel->setSampler(shader->findSampler(name.hash(), 0), sampler);
    }
    // The extra key names a sampler the shader does not declare, making seventeen bindings, one
    // more than a draw takes.
    kernel->setSampler(Shader::SamplerKey(extra, 16), sampler);
    ASSERT_EQ(kernel->samplerBindings.size(), 17u);
    // The log is cleared so that only the messages from this draw are counted.
    log.clear();
    kernel->draw({quadLayout(), buffers, 1, 0, std::nullopt});
    // Stage index 4 is the pixel stage, whose sampler slots receive the bound states.
    const auto* call = recording.recorder->lastSlots(4, RecordingDeviceContext::Samplers);
    ASSERT_NE(call, nullptr);
    ASSERT_EQ(call->slots.size(), 16u);
    EXPECT_EQ(std::count(call->slots.begin(), call->slots.end(), sampler->nativeHandle()), 16);
    const std::string text = log.text();
    // Exactly one line is logged, naming the count of 17 bindings.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("17 sampler bindings"), std::string::npos) << text;
}

// Receives the kernel's debug events.
class RecordingAnnotation final : public ID3DUserDefinedAnnotation {
public:
    // Queries are refused and references are counted by hand. Release deletes the object when the
    // count reaches zero, and the count starts at one.
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override {
        const ULONG left = --refs;
        if (left == 0) {
            delete this;
        }
        return left;
    }
    // Each begun event's name is kept and each end is counted, so the test can compare the text
    // and the number of begin/end pairs.
    INT BeginEvent(LPCWSTR name) override {
        names.emplace_back(name);
        return int(names.size());
    }
    INT EndEvent() override { return ++ends; }

    std::vector<std::wstring> names;
    int ends = 0;
    ULONG refs = 1;
};

TEST_F(KernelTest, DebugMarkersAreUtf8CutTo1023Characters) {
    ComPtr<ID3DUserDefinedAnnotation> saved = std::move(context->annotation);
    auto* annotation = new RecordingAnnotation;
    // The extra reference is the test's own, released near the end, so the names can still be read
    // after the context's handle is swapped back.
    annotation->AddRef();
    context->annotation.reset(annotation);
    kernel->beginDebugMarker("Main \xc3\x9c" "bersicht \xe2\x82\xac");
    kernel->endDebugMarker();
    // A 2000-character name is cut to kMaxDebugMarkerLength wide characters.
    kernel->beginDebugMarker(std::string(2000, 'x'));
    kernel->endDebugMarker();
    ASSERT_EQ(annotation->names.size(), 2u);
    // The multi-byte UTF-8 sequences must become single wide characters, not one character per
    // byte.
    EXPECT_EQ(annotation->names[0], L"Main \u00dcbersicht \u20ac");
    EXPECT_EQ(annotation->names[1], std::wstring(RenderKernel::kMaxDebugMarkerLength, L'x'));
    EXPECT_EQ(annotation->ends, 2);
    context->annotation = std::move(saved);
    annotation->Release();
    // Without an annotation interface both do nothing.
    ComPtr<ID3DUserDefinedAnnotation> none = std::move(context->annotation);
    kernel->beginDebugMarker("x");
    kernel->endDebugMarker();
    context->annotation = std::move(none);
}

// For each step, only one format is reported as supported. closestSupportedFormat for R8G8_UNORM
// has to find it, so the search must reach every entry of the chain in turn: R16G16_UNORM, then
// R32G32_FLOAT, R32G32B32_FLOAT and R32G32B32A32_FLOAT.
TEST_F(KernelTest, ClosestFormatWithReplacedSupportQuery) {
    const DXGI_FORMAT chain[] = {DXGI_FORMAT_R16G16_UNORM, DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32B32_FLOAT,
                                 DXGI_FORMAT_R32G32B32A32_FLOAT};
    const pixtype::Format r8g8 = pixtype::fromDxgiFormat(DXGI_FORMAT_R8G8_UNORM).value();
    for (DXGI_FORMAT only : chain) {
        kernel->formatQuery = [only](TextureType, DXGI_FORMAT format) { return format == only; };
        EXPECT_EQ(kernel->closestSupportedFormat(TextureType::Texture2D, r8g8), pixtype::fromDxgiFormat(only).value())
            << dxgiFormatName(only);
    }
    // When nothing is supported the answer is Format(0).
    kernel->formatQuery = [](TextureType, DXGI_FORMAT) { return false; };
    EXPECT_EQ(kernel->closestSupportedFormat(TextureType::Texture2D, r8g8), pixtype::Format(0));
}

// A texture that cannot be made or filled comes back as none, with the
// reason in the log, instead of an object that samples black; a texture
// that can comes back valid, with nothing logged.
TEST_F(KernelTest, CreateTextureGivesNoTextureAndLogsWhyWhenTheUploadFails) {
    const pixtype::Format rgba8 = pixtype::fromDxgiFormat(DXGI_FORMAT_R8G8B8A8_UNORM).value();
    struct Case {
        const char* name;
        hostimg::TextureParams params; // an empty texture when default
        const char* logged;            // null: the texture is made
    };
    const Case cases[] = {
        {"no texels", {}, "the image holds no texels"},
        // No DXGI format holds three 8-bit channels.
        {"three channels", {pixtype::Format::B8G8R8_UNORM, hostimg::TextureDimension::Texture2D, 4, 4, 1, 1, 1, 1},
         "has no Direct3D 11 equivalent"},
        // Wider than any 2D texture the device makes.
        {"too wide", {rgba8, hostimg::TextureDimension::Texture2D, 1u << 16, 1, 1, 1, 1, 1}, "the device refused it"},
        {"fits", {rgba8, hostimg::TextureDimension::Texture2D, 4, 4, 1, 1, 1, 1}, nullptr},
    };
    for (const Case& c : cases) {
        log.clear();
        // Default params have width 0 and stand for an image with no texels, so the first case
        // passes an empty UniqueTexture.
        const hostimg::UniqueTexture cpu = c.params.width == 0 ? hostimg::UniqueTexture()
                                                               : hostimg::UniqueTexture(c.params);
        ASSERT_EQ(cpu.empty(), c.params.width == 0) << c.name;
        TextureDesc desc;
        desc.name = HashedString(std::string_view("Albedo"));
        // createTexture returns a null pointer on failure. The log must name the texture, Albedo,
        // and give the case's reason.
        const std::unique_ptr<Texture> texture = kernel->createTexture(std::move(desc), cpu);
        if (c.logged == nullptr) {
            ASSERT_TRUE(texture) << c.name;
            EXPECT_TRUE(texture->isValid()) << c.name;
            EXPECT_EQ(log.text(), "") << c.name;
        } else {
            EXPECT_FALSE(texture) << c.name;
            EXPECT_TRUE(log.contains("Cannot create texture 'Albedo'")) << c.name << ": " << log.text();
            EXPECT_TRUE(log.contains(c.logged)) << c.name << ": " << log.text();
        }
    }
}

// Storage reserved ahead takes the texels of the next texture of its shape
// made on the main thread, once; a view of another shape, a texture made on
// a worker and storage dropped unused leave it alone (those textures are made
// whole, immutable). The reserved texture shows the view's texels.
TEST_F(KernelTest, ReservedStorageTakesTheNextTextureOfItsShapeOnce) {
    const pixtype::Format rgba8 = pixtype::fromDxgiFormat(DXGI_FORMAT_R8G8B8A8_UNORM).value();
    // An 8 by 4 two-dimensional shape with three mips, as the check on lastMip being 2 confirms.
    const hostimg::TextureParams shape{rgba8, hostimg::TextureDimension::Texture2D, 8, 4, 1, 1, 1, 3};
    // Each mip's bytes are mip * 41 + i * 7, wrapped to eight bits, so each level has distinct
    // contents and a readback of the wrong mip or offset shows.
    auto texels = [](hostimg::TextureParams params) {
        hostimg::UniqueTexture texture(params);
        for (uint32_t mip = 0; mip < hostimg::TextureView(texture).mips(); ++mip) {
            std::span<uint8_t> bytes = texture.surfaceData<uint8_t>(0, 0, mip);
            for (size_t i = 0; i < bytes.size(); ++i) {
                bytes[i] = uint8_t(mip * 41 + i * 7);
            }
        }
        return texture;
    };
    auto named = [](const char* name) {
        TextureDesc desc;
        desc.name = HashedString(std::string_view(name));
        return desc;
    };
    // The resource's usage tells the two paths apart. DEFAULT marks reserved storage that was
    // filled later, and IMMUTABLE marks a texture made whole with its texels.
    auto usage = [](const Texture& texture) {
        ComPtr<ID3D11Texture2D> texture2D;
        EXPECT_EQ(static_cast<const TextureZARN&>(texture).resource->QueryInterface(IID_PPV_ARGS(texture2D.put())),
                  S_OK);
        D3D11_TEXTURE2D_DESC desc{};
        texture2D->GetDesc(&desc);
        return desc.Usage;
    };
    const hostimg::UniqueTexture picture = texels(shape);
    hostimg::TextureParams wider = shape;
    wider.width = 16;
    const hostimg::UniqueTexture other = texels(wider);

    // The order of the calls matters. The reservation must survive a texture of another shape and
    // a texture made on a worker, go to the first main-thread texture of its shape, Taken, and
    // leave none for Next.
    kernel->reserveTextureStorage(shape);
    const std::unique_ptr<Texture> otherShape = kernel->createTexture(named("Other"), other);
    std::unique_ptr<Texture> onWorker;
    // join makes the worker's texture exist before Taken is made on the main thread.
    std::thread([&] { onWorker = kernel->createTexture(named("Worker"), picture); }).join();
    const std::unique_ptr<Texture> taken = kernel->createTexture(named("Taken"), picture);
    const std::unique_ptr<Texture> next = kernel->createTexture(named("Next"), picture);
    ASSERT_TRUE(otherShape && onWorker && taken && next);
    EXPECT_EQ(usage(*otherShape), D3D11_USAGE_IMMUTABLE);
    EXPECT_EQ(usage(*onWorker), D3D11_USAGE_IMMUTABLE);
    EXPECT_EQ(usage(*taken), D3D11_USAGE_DEFAULT);
    EXPECT_EQ(usage(*next), D3D11_USAGE_IMMUTABLE);

    const auto& reserved = static_cast<const TextureZARN&>(*taken);
    EXPECT_TRUE(reserved.isValid());
    EXPECT_EQ(reserved.desc.name.characters(), "Taken");
    EXPECT_EQ(reserved.type, TextureType::Texture2D);
    EXPECT_EQ(reserved.lastMip, 2u);
    const hostimg::TextureView view(picture);
    // Every one of the three mips read back from the reserved resource must match the source view
    // byte for byte.
    for (uint32_t mip = 0; mip < 3; ++mip) {
        const std::vector<uint8_t> read = d3d11gl::readTexture(immediate(), reserved.resource.get(), mip);
        const std::span<const uint8_t> expected = view.surface(0, 0, mip).data<uint8_t>();
        ASSERT_EQ(read.size(), expected.size()) << mip;
        EXPECT_TRUE(std::equal(read.begin(), read.end(), expected.begin())) << mip;
    }

    // Storage that is reserved and then dropped must not be used: the next texture of the same
    // shape is made immutable.
    kernel->reserveTextureStorage(shape);
    kernel->dropReservedTextureStorage();
    const std::unique_ptr<Texture> afterDrop = kernel->createTexture(named("AfterDrop"), picture);
    ASSERT_TRUE(afterDrop);
    EXPECT_EQ(usage(*afterDrop), D3D11_USAGE_IMMUTABLE);
}

// What the layer's device answers (Mesa llvmpipe): block-compressed formats
// for 2D and cube textures only; R1, AYUV and R8G8_B8G8 not at all.
TEST_F(KernelTest, FormatQueriesAskTheDevice) {
    auto format = [](DXGI_FORMAT dxgi) { return pixtype::fromDxgiFormat(dxgi).value(); };
    // TextureType::None is never supported, whatever the format.
    EXPECT_FALSE(kernel->isFormatSupported(TextureType::None, format(DXGI_FORMAT_R8G8B8A8_UNORM)));
    EXPECT_TRUE(kernel->isFormatSupported(TextureType::Texture2D, format(DXGI_FORMAT_R8G8B8A8_UNORM)));
    EXPECT_TRUE(kernel->isFormatSupported(TextureType::Texture2D, format(DXGI_FORMAT_BC1_UNORM)));
    EXPECT_TRUE(kernel->isFormatSupported(TextureType::TextureCube, format(DXGI_FORMAT_BC1_UNORM)));
    EXPECT_FALSE(kernel->isFormatSupported(TextureType::Texture3D, format(DXGI_FORMAT_BC1_UNORM)));
    // BC1 is refused for 3D textures here, so the closest supported format is R8G8B8A8_UNORM.
    EXPECT_EQ(kernel->closestSupportedFormat(TextureType::Texture3D, format(DXGI_FORMAT_BC1_UNORM)),
              format(DXGI_FORMAT_R8G8B8A8_UNORM));
    for (DXGI_FORMAT refused : {DXGI_FORMAT_R1_UNORM, DXGI_FORMAT_AYUV, DXGI_FORMAT_R8G8_B8G8_UNORM}) {
        // These formats go to the device query directly, without the kernel's conversion to
        // pixtype formats.
        EXPECT_FALSE(deviceSupportsFormat(device(), TextureType::Texture2D, refused)) << dxgiFormatName(refused);
    }
}

} // namespace
} // namespace zarn_test
