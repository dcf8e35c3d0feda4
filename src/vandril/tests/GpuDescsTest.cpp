// Defaults of the GPU description records and the draw-argument rules a back
// end applies (counts, viewport rectangles, anisotropy).

#include "vandril/render/DrawDesc.h"
#include "vandril/render/GpuResources.h"
#include "vandril/render/PixelRect.h"
#include "vandril/render/ResourceDescs.h"
#include "vandril/render/ShaderDesc.h"
#include "vandril/render/StateDescs.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Five default entry point names, one per stage, while the stage files, name and defines all start
// empty.
TEST(GpuDescsTest, ShaderDescDefaultsToTheFiveEntryPoints) {
    const ShaderDesc desc;
    const std::array<std::string, 5> expected{"vsmain", "hsmain", "dsmain", "gsmain", "psmain"};
    EXPECT_EQ(desc.entryPoints, expected);
    for (const auto& file : desc.stageFiles) {
        EXPECT_TRUE(file.empty());
    }
    EXPECT_TRUE(desc.name.empty());
    EXPECT_TRUE(desc.defines.empty());
    ShaderDesc copy = desc; // copied and destroyed: ASan reports any leak
    // Renaming the copy must leave the original's name empty, so the two do not share the name's
    // storage.
    copy.name = HashedString("Imgui");
    EXPECT_TRUE(desc.name.empty());
}

TEST(GpuDescsTest, BlendTargetDefaultsToDisabledOneZero) {
    const BlendTargetDesc target;
    EXPECT_FALSE(target.blendEnabled);
    EXPECT_EQ(target.srcFactorColor, BlendFactor::One);
    EXPECT_EQ(target.dstFactorColor, BlendFactor::Zero);
    EXPECT_EQ(target.srcFactorAlpha, BlendFactor::One);
    EXPECT_EQ(target.dstFactorAlpha, BlendFactor::Zero);
    EXPECT_EQ(target.colorOp, BlendOp::Add);
    EXPECT_EQ(target.alphaOp, BlendOp::Add);
    // The fourth array entry of a default BlendStateDesc must equal a default BlendTargetDesc, so
    // the array elements are default-initialized as well.
    const BlendStateDesc state;
    EXPECT_EQ(state.targets[3], target);
    EXPECT_FALSE(state.independentBlend);
}

TEST(GpuDescsTest, SamplerAndTextureOptionsShareTheirDefaults) {
    const SamplerDesc sampler;
    EXPECT_EQ(sampler.minFilter, MinFilter::LinearMipLinear);
    EXPECT_EQ(sampler.magFilter, MagFilter::Linear);
    EXPECT_EQ(sampler.wrapU, WrapMode::Clamp);
    EXPECT_EQ(sampler.wrapV, WrapMode::Clamp);
    EXPECT_EQ(sampler.wrapW, WrapMode::Clamp);
    EXPECT_EQ(sampler.minLod, -1000.0f);
    EXPECT_EQ(sampler.maxLod, 1000.0f);
    EXPECT_EQ(sampler.maxAnisotropy, 0);
    const TextureDesc texture;
    // TextureDesc's filter and wrap fields are compared by underlying value; because uint8_t
    // values cannot be negative, a sum of 0 means all three wrap values are 0.
    EXPECT_EQ(uint8_t(texture.minFilter), 5);
    EXPECT_EQ(uint8_t(texture.magFilter), 1);
    EXPECT_EQ(uint8_t(texture.wrapU) + uint8_t(texture.wrapV) + uint8_t(texture.wrapW), 0);
}

TEST(GpuDescsTest, StateDefaultsMatchTheFrameDefaults) {
    const RasterStateDesc raster;
    EXPECT_TRUE(raster.cullEnabled);
    EXPECT_EQ(raster.cullFace, CullFace::Back);
    EXPECT_EQ(raster.frontFace, FrontFace::CounterClockwise);
    EXPECT_FALSE(raster.wireframe || raster.scissorEnabled || raster.multisampleEnabled);
    const DepthStencilStateDesc depth;
    EXPECT_TRUE(depth.depthEnabled && depth.depthWriteEnabled);
    EXPECT_EQ(depth.depthFunc, CompareFunction::LessEqual);
    EXPECT_EQ(depth.stencilFrontFace.function, CompareFunction::Always);
    EXPECT_EQ(depth.stencilBackFace.pass, StencilOp::Keep);
}

TEST(GpuDescsTest, VertexElementsCompareByTheirFields) {
    const VertexElement a{VertexSemantic::TexCoord0, VertexFormat::Float2, 1, 8};
    VertexElement b = a;
    EXPECT_EQ(a, b);
    b.slot = 2;
    EXPECT_NE(a, b);
}

struct FakeVertexBuffer final : VertexBuffer {
    // Passes vertices * 4, 4 and vertices to the base; 36 vertices give 144, 4 and 36.
    explicit FakeVertexBuffer(uint32_t vertices) : VertexBuffer(vertices * 4, 4, vertices) {}
    void* nativeHandle() const override { return nullptr; }
    void update(std::span<const std::byte>, uint32_t) override {}
};

struct VertexCountCase {
    const char* name;
    std::vector<uint32_t> buffers; // 0: an empty slot
    // When set, it is used as is, even when it is 0 or larger than every buffer.
    std::optional<uint32_t> given;
    uint32_t expected;
};

class DrawVertexCountTest : public ::testing::TestWithParam<VertexCountCase> {};

TEST_P(DrawVertexCountTest, UsesTheGivenCountElseTheShortestBuffer) {
    std::vector<std::shared_ptr<VertexBuffer>> buffers;
    for (uint32_t count : GetParam().buffers) {
        // A 0 in the case becomes a null slot, so the empty-slot case can check that null buffers
        // are skipped.
        buffers.push_back(count != 0 ? std::make_shared<FakeVertexBuffer>(count) : nullptr);
    }
    DrawDesc draw{nullptr, buffers, 1, 0, GetParam().given};
    EXPECT_EQ(drawVertexCount(draw), GetParam().expected);
}

// For {36, 0, 30} with no count, the null slot is ignored and the smaller of 36 and 30 wins,
// giving 30; with no buffers and no count the result is 0.
INSTANTIATE_TEST_SUITE_P(Cases, DrawVertexCountTest,
                         ::testing::Values(VertexCountCase{"ShortestOf36And24", {36, 24}, {}, 24},
                                           VertexCountCase{"GivenCountWins", {36, 24}, 100u, 100},
                                           VertexCountCase{"EmptySlotIgnored", {36, 0, 30}, {}, 30},
                                           VertexCountCase{"NoBufferNoCountDrawsNothing", {}, {}, 0},
                                           VertexCountCase{"GivenZero", {36}, 0u, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GpuDescsTest, IndexCountComesFromTheBufferUnlessGiven) {
    struct FakeIndexBuffer final : IndexBuffer {
        FakeIndexBuffer() : IndexBuffer(12, 6) {}
        void* nativeHandle() const override { return nullptr; }
        void update(std::span<const std::byte>, uint32_t) override {}
    };
    // A default DrawIndexedDesc has no index buffer and no count, and yields 0.
    DrawIndexedDesc draw;
    EXPECT_EQ(drawIndexCount(draw), 0u);
    draw.indexBuffer = std::make_shared<FakeIndexBuffer>();
    // Built from 12 and 6, the buffer reports 6 indices and an index size of 2; the indexCount of
    // 3 set below then overrides the buffer's count.
    EXPECT_EQ(drawIndexCount(draw), 6u);
    EXPECT_EQ(draw.indexBuffer->indexSize(), 2u);
    draw.indexCount = 3;
    EXPECT_EQ(drawIndexCount(draw), 3u);
}

struct ViewportCase {
    const char* name;
    PixelRect rect;
    ViewportExtent expected;
};

class ViewportExtentTest : public ::testing::TestWithParam<ViewportCase> {};

// Reading the rows: the first two outputs are the rectangle's second and first values. The third
// is the fourth input minus the second and the fourth is the third minus the first, each floored
// at 0. The last two are 0 and 1 in every row. In RightClampedTo32767, 40000 is capped at 32767
// and 7 is subtracted, giving 32760.
TEST_P(ViewportExtentTest, ClampsAndNeverGoesNegative) {
    EXPECT_EQ(viewportExtent(GetParam().rect), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewportExtentTest,
    ::testing::Values(ViewportCase{"Window", {0, 0, 600, 800}, {0, 0, 800, 600, 0, 1}},
                      ViewportCase{"RightBeforeLeft", {0, 50, 10, 40}, {50, 0, 0, 10, 0, 1}},
                      ViewportCase{"BottomAboveTop", {20, 0, 10, 5}, {0, 20, 5, 0, 0, 1}},
                      ViewportCase{"RightClampedTo32767", {0, 7, 10, 40000}, {7, 0, 32760, 10, 0, 1}},
                      ViewportCase{"ExtremesDoNotOverflow",
                                   {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
                                   {float(INT32_MIN), float(INT32_MIN), 32767.0f - float(INT32_MIN),
                                    32767.0f - float(INT32_MIN), 0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GpuDescsTest, AnisotropyAbove16ActsAs16) {
    struct Case {
        uint8_t given;
        uint8_t expected;
    };
    // Values above 16 clamp to 16, while 0 and 1 pass through unchanged.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{16, 16}, Case{40, 16}, Case{255, 16}}) {
        SamplerDesc desc;
        desc.maxAnisotropy = c.given;
        EXPECT_EQ(effectiveMaxAnisotropy(desc), c.expected) << int(c.given);
    }
}

} // namespace
