// The GPU interface contract as the recording back end keeps it: creation
// never returns null, reflection lookups at their counts give the not-found
// records, layouts are shared, updates are clipped, debug events balance.

#include "support/RecordingBackend.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <vector>

namespace {

using recording::RecordingContext;
using recording::RecordingKernel;
using recording::RecordingShader;

// Exercises the recording back end through the same kernel and shader calls a real GPU back end
// would take, then reads back what it recorded. Each test gets a fresh fixture, so the kernel's
// recorded lists such as clears, markerLog and openMarkers start empty. Shaders come from compile,
// whose stage texts hold one declaration or message per line, and the recording shader turns those
// lines into reflection records and compile messages.
class RecordingBackendTest : public ::testing::Test {
protected:
    // Members initialise in declaration order, so context is built before kernel takes its
    // address.
    RecordingBackendTest() : context(GraphicsContextDesc{}, 64, 64), kernel(&context) {}

    std::shared_ptr<Shader> compile(const char* vertex, const char* pixel = "") {
        ShaderSources sources;
        // Slot 0 holds the vertex stage's text and slot 4 the pixel stage's.
        sources.stages[0] = HashedString(vertex);
        sources.stages[4] = HashedString(pixel);
        return kernel.createShader(ShaderDesc{}, sources);
    }

    RecordingContext context;
    RecordingKernel kernel;
};

TEST_F(RecordingBackendTest, CreationNeverReturnsNull) {
    EXPECT_TRUE(kernel.createIndexBuffer({}));
    EXPECT_TRUE(kernel.createVertexBuffer({}));
    EXPECT_TRUE(kernel.createVertexLayout({}));
    EXPECT_TRUE(kernel.createShader(ShaderDesc{}, {}));
    EXPECT_TRUE(kernel.createTexture({}, {}));
    EXPECT_TRUE(kernel.createSampler({}));
    EXPECT_TRUE(kernel.createConstantBuffer({}));
    EXPECT_TRUE(kernel.createBlendState({}));
    EXPECT_TRUE(kernel.createDepthStencilState({}));
    EXPECT_TRUE(kernel.createRasterState({}));
    EXPECT_TRUE(kernel.createRenderTexture({}));
    EXPECT_TRUE(kernel.createDepthStencilTexture({}));
    EXPECT_TRUE(kernel.createRenderTarget({}));
    // A texture whose upload failed exists, invalid.
    EXPECT_FALSE(kernel.createTexture({}, {})->isValid());
    // Sizes beyond 32 bits are refused without storage, not wrapped.
    auto huge = kernel.createVertexBuffer({nullptr, 0x10000, 0x10000, 0});
    EXPECT_EQ(huge->byteSize, 0u);
}

TEST_F(RecordingBackendTest, InfoAtTheCountIsTheNotFoundRecord) {
    auto shader = compile("constant gA float\ncbuffer cb 16 m:float\ntexture gT cube\nsampler gS");
    ASSERT_EQ(shader->constantCount(), 1u);
    // The source declares one constant, one buffer, one texture and one sampler, so index 1 equals
    // each count and every lookup here must return its not-found record.
    const ShaderConstantInfo constant = shader->constantInfo(1);
    EXPECT_EQ(constant.key, Shader::ConstantKey::invalid);
    EXPECT_EQ(constant.type, ShaderConstantType::Empty);
    EXPECT_EQ(constant.arrayCount, 1u);
    EXPECT_TRUE(constant.defaultValue.empty());
    const ShaderConstantBufferInfo buffer = shader->constantBufferInfo(1);
    EXPECT_EQ(buffer.key, Shader::ConstantBufferKey::invalid);
    EXPECT_EQ(buffer.size, 0u);
    EXPECT_TRUE(buffer.members.empty());
    EXPECT_EQ(shader->textureInfo(1).key, Shader::TextureKey::invalid);
    EXPECT_EQ(shader->textureInfo(1).type, TextureType::None);
    EXPECT_EQ(shader->samplerKey(1), Shader::SamplerKey::invalid);

    // Index 0 is the declared entry: the cube texture reads back as TextureCube, and the buffer
    // has its single member m.
    EXPECT_EQ(shader->constantInfo(0).type, ShaderConstantType::Float);
    EXPECT_EQ(shader->constantBufferInfo(0).members.size(), 1u);
    EXPECT_EQ(shader->textureInfo(0).type, TextureType::TextureCube);
    EXPECT_EQ(shader->findConstant(HashedString("gMissing").hash()), Shader::ConstantKey::invalid);
    // Lookup by name matches case exactly, so "GA" does not find gA.
    EXPECT_EQ(shader->findConstant("GA"), Shader::ConstantKey::invalid);
    EXPECT_EQ(shader->findConstant("gA").index, 0);
    // A full 64-bit pattern shows the value comes back without truncation.
    EXPECT_EQ(shader->passThrough(0x0123456789abcdefu), 0x0123456789abcdefu);
}

TEST_F(RecordingBackendTest, CompileErrorsLeaveMessagesAndAnInvalidShader) {
    // The vertex text adds a warning, and the pixel text adds an error and an info line. One error
    // is enough to leave the shader invalid and without reflection.
    auto shader = compile("constant gA float\nwarning w1", "error bad token\ninfo note");
    EXPECT_FALSE(shader->isValid());
    EXPECT_EQ(shader->errorCount, 1);
    EXPECT_EQ(shader->warningCount, 1);
    EXPECT_EQ(shader->infoCount, 1);
    ASSERT_EQ(shader->messages.size(), 3u);
    EXPECT_EQ(shader->messages[1].kind, CompileMessageKind::Error);
    EXPECT_EQ(shader->messages[1].line, 1u);
    EXPECT_EQ(shader->constantCount(), 0u);
    EXPECT_NE(shader->compileTime, 0);

    // Recompiling reuses the same object, and its counts, validity and stages are all reset. With
    // only slot 0 given, stageMask holds just the vertex bit and no pixel stage remains.
    kernel.recompileShader(shader, ShaderSources{{HashedString("constant gA float")}});
    EXPECT_TRUE(shader->isValid());
    EXPECT_EQ(shader->errorCount, 0);
    EXPECT_EQ(shader->stageMask, Shader::stageBit(ShaderStage::Vertex));
    EXPECT_NE(shader->vertexStage(), nullptr);
    EXPECT_EQ(shader->pixelStage(), nullptr);
}

TEST_F(RecordingBackendTest, EqualElementArraysShareOneLayout) {
    const std::array<VertexElement, 2> a{VertexElement{VertexSemantic::Position, VertexFormat::Float3, 0, 0},
                                         VertexElement{VertexSemantic::TexCoord0, VertexFormat::Float2, 0, 12}};
    std::array<VertexElement, 2> b = a;
    EXPECT_EQ(kernel.createVertexLayout(a), kernel.createVertexLayout(b));
    // Changing a single offset is enough to give a distinct layout.
    b[1].offset = 16;
    EXPECT_NE(kernel.createVertexLayout(a), kernel.createVertexLayout(b));
}

TEST_F(RecordingBackendTest, UpdatesAreClippedToTheBuffer) {
    auto buffer = kernel.createConstantBuffer({"cb", {}, 64, 0});
    auto& recorded = static_cast<recording::RecordingConstantBuffer&>(*buffer);
    std::vector<std::byte> bytes(100, std::byte{0xab});
    // 100 bytes go into a 64-byte buffer, and everything past byte 63 is dropped.
    kernel.updateConstantBuffer(*buffer, bytes);
    EXPECT_EQ(recorded.bytes.size(), 64u);
    EXPECT_EQ(recorded.bytes[63], std::byte{0xab});
    // The call is still counted in updates, which is why the count reaches 2.
    kernel.updateConstantBuffer(*buffer, 80, bytes); // offset past the end: nothing
    EXPECT_EQ(recorded.updates, 2);
    // Mapping from 16 yields the 48 bytes up to the end, and mapping from 64 yields nothing.
    EXPECT_EQ(buffer->map(16).size(), 48u);
    EXPECT_TRUE(buffer->map(64).empty());
    buffer->unmap();

    std::shared_ptr<VertexBuffer> vertices = kernel.createVertexBuffer({nullptr, 16, 4, BufferUsageDynamic});
    // Writing at offset 32 leaves bytes 0 to 31 zero and fills from 32 onward with 0xab.
    kernel.updateBuffer(*vertices, bytes, 32);
    const auto& vertexBytes = static_cast<recording::RecordingVertexBuffer&>(*vertices).bytes;
    EXPECT_EQ(vertexBytes[31], std::byte{0});
    EXPECT_EQ(vertexBytes[63], std::byte{0xab});
}

TEST_F(RecordingBackendTest, DebugMarkersBalanceAndAcceptEmptyAndLongNames) {
    kernel.beginDebugMarker("");
    // The 2000-character name is cut to kMaxDebugMarkerLength rather than refused.
    kernel.beginDebugMarker(std::string(2000, 'x'));
    EXPECT_EQ(kernel.openMarkers.back().size(), RenderKernel::kMaxDebugMarkerLength);
    kernel.endDebugMarker();
    kernel.endDebugMarker();
    EXPECT_TRUE(kernel.openMarkers.empty());
    // The empty name still logs a begin entry with nothing after the space.
    EXPECT_EQ(kernel.markerLog.front(), "begin ");
    // This end has no open marker, so it is counted in unbalancedMarkerEnds instead of popping.
    kernel.endDebugMarker();
    EXPECT_EQ(kernel.unbalancedMarkerEnds, 1);
}

TEST_F(RecordingBackendTest, ClearAndFormatQueries) {
    const float rgba[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    kernel.clear(ClearColor | ClearDepth | ClearStencil, rgba);
    ASSERT_EQ(kernel.clears.size(), 1u);
    // The three flags OR together to 7.
    EXPECT_EQ(kernel.clears[0].flags, 7u);
    EXPECT_EQ(kernel.clears[0].rgba[1], 0.2f);
    EXPECT_FALSE(kernel.isFormatSupported(TextureType::None, pixtype::Format::R4G4_UNORM_PACK8));
    EXPECT_EQ(kernel.closestSupportedFormat(TextureType::Texture2D, pixtype::Format::R4G4_UNORM_PACK8),
              pixtype::Format::R4G4_UNORM_PACK8);
    // Replacing the supportsFormat hook makes every format unsupported, so no closest format
    // exists and UNDEFINED comes back.
    kernel.supportsFormat = [](TextureType, pixtype::Format) { return false; };
    EXPECT_EQ(kernel.closestSupportedFormat(TextureType::Texture2D, pixtype::Format::R4G4_UNORM_PACK8),
              pixtype::Format::UNDEFINED);
    EXPECT_EQ(kernel.graphicsApi(), GraphicsApi::Direct3D11);
}

} // namespace
