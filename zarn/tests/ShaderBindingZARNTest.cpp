// How a shader's values and bindings reach the device through the kernel:
// uploads of the global blocks, the per-stage slot calls, and whole frames
// checked by their pixels.

#include "zarn/BuffersZARN.h"
#include "zarn/ShaderZARN.h"
#include "zarn/tests/KernelTestSupport.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <utility>

namespace zarn_test {
namespace {

const char* kOffsetVertex = R"(
struct VsIn { float3 pos : POSITION; float2 uv : TEXCOORD0; };
struct VsOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
float4 gOffset;
VsOut vsmain(VsIn i) { VsOut o; o.pos = float4(i.pos, 1) + gOffset; o.uv = i.uv; return o; }
)";

// Texel times the "Frame" buffer's scale times a global scale, plus the
// material buffer's addend.
const char* kScaledTexelPixel = R"(
struct VsOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
Texture2D gTexture : register(t0);
SamplerState gSampler : register(s0);
cbuffer Frame : register(b0) { float4 gFrameScale; };
cbuffer Material : register(b1) { float4 gMaterialAdd; };
float4 gGlobalScale;
float4 psmain(VsOut i) : SV_Target {
    return gTexture.Sample(gSampler, i.uv) * gFrameScale * gGlobalScale + gMaterialAdd;
}
)";

ID3D11Resource* globalBufferOf(Shader& shader, size_t stage) {
    const auto& record = static_cast<ShaderZARN&>(shader).stages.records[stage];
    return record.globalBuffer ? record.globalBuffer->buffer.get() : nullptr;
}

class ShaderBindingZARNTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        if (!HasFatalFailure()) {
            shader = makeShader({kOffsetVertex, "", "", "", kScaledTexelPixel});
            ASSERT_TRUE(shader->isValid());
            vertices = quad(-1, -1, 0, 1);
        }
    }
    void drawQuad() {
        const std::shared_ptr<VertexBuffer> buffers[] = {vertices};
        kernel->draw({quadLayout(), buffers, 1, 0, std::nullopt});
    }
    std::shared_ptr<Shader> shader;
    std::shared_ptr<VertexBuffer> vertices;
};

TEST_F(ShaderBindingZARNTest, TwoSetsThenOneDrawMapEachGlobalBlockOnce) {
    ASSERT_NE(globalBufferOf(*shader, 0), nullptr);
    ASSERT_NE(globalBufferOf(*shader, 4), nullptr);
    ScopedRecording recording(*context);
    kernel->beginFrame();
    kernel->setShader(shader);
    kernel->setConstant(shader->findConstant("gOffset"), ShaderConstant(glm::vec4(0)));
    kernel->setConstant(shader->findConstant("gGlobalScale"), ShaderConstant(glm::vec4(1)));
    drawQuad();
    EXPECT_EQ(recording.recorder->maps[globalBufferOf(*shader, 0)], 1);
    EXPECT_EQ(recording.recorder->maps[globalBufferOf(*shader, 4)], 1);
    kernel->setShader(shader);
    drawQuad();
    EXPECT_EQ(recording.recorder->maps[globalBufferOf(*shader, 0)], 1) << "nothing set since the last upload";
}

TEST_F(ShaderBindingZARNTest, VertexPixelShaderBindsThoseStagesOnly) {
    ScopedRecording recording(*context);
    kernel->beginFrame();
    kernel->setShader(shader);
    kernel->setTexture(shader->findTexture("gTexture"), makeTexture(1, 1, {rgba(1, 2, 3, 4)}));
    kernel->setSampler(shader->findSampler("gSampler"), pointSampler());
    drawQuad();
    const auto* dc = recording.recorder;
    for (int stage : {1, 2, 3}) {
        for (const auto& calls : dc->stages[stage].calls) {
            EXPECT_TRUE(calls.empty()) << "stage " << stage;
        }
    }
    for (int stage : {0, 4}) {
        EXPECT_NE(dc->lastSlots(stage, RecordingDeviceContext::Views), nullptr) << stage;
        EXPECT_NE(dc->lastSlots(stage, RecordingDeviceContext::Samplers), nullptr) << stage;
        EXPECT_NE(dc->lastSlots(stage, RecordingDeviceContext::Buffers), nullptr) << stage;
    }
}

// Stages that declare one buffer name with members of their own have a
// buffer each: a buffer bound by that name reaches the slot of each stage.
TEST_F(ShaderBindingZARNTest, BufferBoundByNameReachesEachStagesBufferOfThatName) {
    auto split = makeShader({R"(
cbuffer Frame : register(b0) { float4x4 World; };
float4 vsmain(float3 pos : POSITION) : SV_Position { return mul(World, float4(pos, 1)); }
)",
                             "", "", "",
                             R"(
cbuffer Frame : register(b2) { float4 Color; };
float4 psmain(float4 pos : SV_Position) : SV_Target { return Color; }
)"});
    ASSERT_TRUE(split->isValid());
    ASSERT_EQ(split->constantBufferCount(), 2u) << "one buffer of the name per stage";
    auto frame = constantBuffer("Frame", std::vector<float>(16, 1.0f));
    ScopedRecording recording(*context);
    kernel->beginFrame();
    kernel->setConstantBuffer(HashedString("Frame").hash(), frame);
    kernel->setShader(split);
    drawQuad();
    for (const auto& [stage, slot] : {std::pair{0, 0u}, std::pair{4, 2u}}) {
        const auto* buffers = recording.recorder->lastSlots(stage, RecordingDeviceContext::Buffers);
        ASSERT_NE(buffers, nullptr) << stage;
        ASSERT_GT(buffers->slots.size(), slot) << stage;
        EXPECT_EQ(buffers->slots[slot], frame->nativeHandle()) << stage;
    }
}

TEST_F(ShaderBindingZARNTest, TextureOfAnotherKindLeavesItsSlotNull) {
    auto cube = makeCube(rgba(255, 255, 255, 255));
    ScopedRecording recording(*context);
    kernel->beginFrame();
    kernel->setShader(shader);
    kernel->setTexture(shader->findTexture("gTexture"), cube);
    drawQuad();
    const auto* views = recording.recorder->lastSlots(4, RecordingDeviceContext::Views);
    ASSERT_NE(views, nullptr);
    ASSERT_EQ(views->slots.size(), 1u);
    EXPECT_EQ(views->slots[0], nullptr);
}

TEST_F(ShaderBindingZARNTest, GlobalBlockIsBoundWithoutBindings) {
    ScopedRecording recording(*context);
    kernel->beginFrame();
    kernel->setShader(shader);
    drawQuad();
    const auto& record = static_cast<ShaderZARN&>(*shader).stages.records[4];
    const auto* buffers = recording.recorder->lastSlots(4, RecordingDeviceContext::Buffers);
    ASSERT_NE(buffers, nullptr);
    ASSERT_GT(buffers->slots.size(), record.globalBlockSlot);
    EXPECT_EQ(buffers->slots[record.globalBlockSlot], globalBufferOf(*shader, 4));
}

uint8_t unorm(float value) { return uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

// One frame as the programs draw it: the quad's half shows the colour the
// CPU computes from texel and constants, the other half the clear colour.
TEST_F(ShaderBindingZARNTest, FrameDrawsTheComputedColour) {
    const glm::vec4 texel(200 / 255.0f, 100 / 255.0f, 40 / 255.0f, 1.0f);
    const glm::vec4 frameScale(0.5f, 1.0f, 1.0f, 1.0f);
    const glm::vec4 globalScale(1.0f, 0.5f, 1.0f, 1.0f);
    const glm::vec4 materialAdd(0.0f, 0.0f, 0.25f, 0.0f);
    auto texture = makeTexture(1, 1, {rgba(200, 100, 40, 255)});
    auto frame = constantBuffer("Frame2D", {frameScale.x, frameScale.y, frameScale.z, frameScale.w});
    auto material = constantBuffer("Material", {materialAdd.x, materialAdd.y, materialAdd.z, materialAdd.w});
    const float clearColour[4] = {0.0f, 0.25f, 0.5f, 1.0f};

    kernel->beginFrame();
    kernel->clear(ClearColor | ClearDepth | ClearStencil, clearColour);
    kernel->setConstantBuffer(HashedString("Frame").hash(), frame);
    kernel->setShader(shader);
    kernel->setConstant(shader->findConstant("gOffset"), ShaderConstant(glm::vec4(0)));
    kernel->setConstant(shader->findConstant("gGlobalScale"), ShaderConstant(globalScale));
    kernel->setConstantBuffer(shader->findConstantBuffer("Material"), material);
    kernel->setSampler(shader->findSampler("gSampler"), pointSampler());
    kernel->setTexture(shader->findTexture("gTexture"), texture);
    drawQuad();
    kernel->endFrame();
    const std::vector<uint32_t> image = backBuffer();
    context->present();

    const glm::vec4 expected = texel * frameScale * globalScale + materialAdd;
    const uint32_t colour = rgba(unorm(expected.r), unorm(expected.g), unorm(expected.b), unorm(expected.a));
    const uint32_t cleared =
        rgba(unorm(clearColour[0]), unorm(clearColour[1]), unorm(clearColour[2]), unorm(clearColour[3]));
    EXPECT_EQ(pixel(image, 10, 10), colour);
    EXPECT_EQ(pixel(image, 63, 95), colour);
    EXPECT_EQ(pixel(image, 64, 0), cleared);
    EXPECT_EQ(pixel(image, 127, 50), cleared);
}

// One glm matrix set into a column-major float4x4, a row_major float4x4 and a
// float3x4 transform moves the geometry the same way each time.
TEST_F(ShaderBindingZARNTest, MatrixLayoutsMoveGeometryAlike) {
    auto matrixShader = makeShader({R"(
struct VsIn { float3 pos : POSITION; float2 uv : TEXCOORD0; };
struct VsOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
float4x4 gColumn;
row_major float4x4 gRow;
float3x4 gAffine;
int gWhich;
VsOut vsmain(VsIn i) {
    float4 p = float4(i.pos, 1);
    VsOut o;
    if (gWhich == 0) { o.pos = mul(gColumn, p); }
    else if (gWhich == 1) { o.pos = mul(gRow, p); }
    else { o.pos = float4(mul(gAffine, p), 1); }
    o.uv = i.uv;
    return o;
}
)", "", "", "", R"(
struct VsOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
float4 psmain(VsOut i) : SV_Target { return float4(0, 1, 0, 1); }
)"});
    ASSERT_TRUE(matrixShader->isValid());
    const glm::mat4 transform =
        glm::translate(glm::mat4(1.0f), glm::vec3(0.75f, 0.25f, 0.0f)) * glm::scale(glm::mat4(1.0f), glm::vec3(0.5f, 0.25f, 1.0f));
    auto triangle = quad(-1, -1, 0, 0);
    const std::shared_ptr<VertexBuffer> buffers[] = {triangle};
    std::vector<std::vector<uint32_t>> images;
    for (int32_t which : {0, 1, 2, -1}) {
        const float black[4] = {0, 0, 0, 1};
        kernel->beginFrame();
        kernel->clear(ClearColor, black);
        kernel->setShader(matrixShader);
        kernel->setConstant(matrixShader->findConstant("gColumn"), ShaderConstant(which < 0 ? glm::mat4(1) : transform));
        kernel->setConstant(matrixShader->findConstant("gRow"), ShaderConstant(transform));
        kernel->setConstant(matrixShader->findConstant("gAffine"), ShaderConstant(glm::mat4x3(transform)));
        kernel->setConstant(matrixShader->findConstant("gWhich"), ShaderConstant(std::max(which, 0)));
        kernel->draw({quadLayout(), buffers, 1, 0, std::nullopt});
        kernel->endFrame();
        images.push_back(backBuffer());
    }
    EXPECT_EQ(images[0], images[1]) << "row_major against column-major";
    EXPECT_EQ(images[0], images[2]) << "float3x4 against float4x4";
    EXPECT_NE(images[0], images[3]) << "the transform moved nothing";
    const uint32_t green = rgba(0, 255, 0, 255);
    // The quad (-1,-1)..(0,0) lands on x 0.25..0.75, y 0..0.25 in clip space.
    EXPECT_EQ(pixel(images[0], 96, 42), green);
    EXPECT_NE(pixel(images[0], 10, 90), green);
}

} // namespace
} // namespace zarn_test
