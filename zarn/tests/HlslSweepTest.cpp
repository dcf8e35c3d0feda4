// HLSL stage pairs written the ways people write them (tests/data/sweep):
// several constant buffers of structures, static const tables, a sampler per
// texture, a matrix palette, includes (saved with a byte-order mark), integer
// and bit operations, loop attributes, system values, array and cube
// textures, comparison samplers, assorted intrinsics. Each pair is compiled from its files
// through the kernel and drawn over the whole back buffer with what a fresh
// playground object binds: global defaults, named buffers zero but for
// float4x4 members (identity, as a camera would set), one texel colour in
// every texture; the centre pixel must show the colour the shader computes.

#include "zarn/tests/KernelTestSupport.h"

#include "vandril/image/DxgiFormat.h"
#include "vandril/render/ConstantRegisters.h"
#include "vandril/render/Shader.h"

#include <glm/glm.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

namespace zarn_test {
namespace {

namespace fs = std::filesystem;

struct SweepCase {
    const char* name;
    const char* vertexFile;
    const char* pixelFile;
    uint32_t expected; // 0xAABBGGRR at the centre
};

void PrintTo(const SweepCase& c, std::ostream* out) { *out << c.name; }

// The other slice of an array texture; every other texel is kTexel.
constexpr uint32_t kOther = rgba(255, 0, 255, 255);

const SweepCase kSweepCases[] = {
    // albedo x sky (0.5), no lights, no emission
    {"LightingWithBuffersOfStructures", "lighting.vertex.hlsl", "lighting.pixel.hlsl", rgba(20, 100, 60, 255)},
    // weights sum to 1, plus bloom x 0.25 of the same texel
    {"PostEffectWithStaticTablesAndASamplerPerTexture", "posteffect.vertex.hlsl", "posteffect.pixel.hlsl",
     rgba(50, 250, 150, 255)},
    // identity bones, weights summing to 1: (0.2, 0.6, 0.4)
    {"SkinningWithAMatrixPalette", "skinning.vertex.hlsl", "skinning.pixel.hlsl", rgba(51, 153, 102, 255)},
    // toneMap(0.25, 4, 1.5) = (0.2, 0.8, 0.6)
    {"IncludedFileWithByteOrderMarks", "include.vertex.hlsl", "include.pixel.hlsl", rgba(51, 204, 153, 255)},
    {"IntegerAndBitOperations", "posteffect.vertex.hlsl", "integers.pixel.hlsl", kGreen},
    {"LoopAndBranchAttributes", "posteffect.vertex.hlsl", "loops.pixel.hlsl", kGreen},
    {"VertexAndInstanceIds", "systemvalues.vertex.hlsl", "systemvalues.pixel.hlsl", kGreen},
    {"ArrayAndCubeTextures", "posteffect.vertex.hlsl", "texturekinds.pixel.hlsl", kTexel},
    {"ComparisonSampler", "posteffect.vertex.hlsl", "comparison.pixel.hlsl", kTexel},
    {"AssortedIntrinsicsAndLanguageFeatures", "posteffect.vertex.hlsl", "assorted.pixel.hlsl", kGreen},
};

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::wstring widePath(const fs::path& path) { return path.wstring(); }

// A zero value, or identity for each element of a float4x4.
ShaderConstant startValue(ShaderConstantType type, uint32_t count) {
    ShaderConstant value(type, count);
    if (type == ShaderConstantType::Float4x4) {
        const glm::mat4 identity(1.0f);
        for (uint32_t i = 0; i < value.count(); ++i) {
            std::memcpy(static_cast<std::byte*>(value.data()) + i * sizeof identity, &identity, sizeof identity);
        }
    }
    return value;
}

class HlslSweepTest : public KernelTest, public ::testing::WithParamInterface<SweepCase> {
protected:
    std::shared_ptr<Shader> compile(const SweepCase& c) {
        const fs::path folder(ZARN_SWEEP_DIR);
        ShaderDesc desc;
        ShaderSources sources;
        const std::pair<size_t, const char*> stages[] = {{0, c.vertexFile}, {4, c.pixelFile}};
        for (const auto& [stage, file] : stages) {
            const std::string text = readText(folder / file);
            desc.stageFiles[stage] = widePath(folder / file);
            sources.stages[stage] = HashedString(text.data(), uint32_t(text.size()));
        }
        std::shared_ptr<Shader> shader = kernel->createShader(desc, std::move(sources));
        for (const CompileMessage& message : shader->messages) {
            ADD_FAILURE() << message.text;
        }
        kernel->beginFrame();
        kernel->endFrame();
        return shader;
    }

    std::shared_ptr<Texture> textureOf(TextureType type) {
        if (type == TextureType::TextureCube) {
            return makeCube(kTexel);
        }
        hostimg::TextureParams params;
        params.format = pixtype::fromDxgiFormat(DXGI_FORMAT_R8G8B8A8_UNORM).value();
        params.width = 1;
        params.height = 1;
        params.arraySize = type == TextureType::Texture2DArray ? 2 : 1;
        const uint32_t texels[2] = {params.arraySize == 2 ? kOther : kTexel, kTexel};
        hostimg::UniqueTexture cpu(params, {reinterpret_cast<const uint8_t*>(texels), params.arraySize * 4});
        return kernel->createTexture(TextureDesc{}, cpu);
    }

    // Binds what a fresh object of the playground binds (see the file's head).
    void bindStartValues(const std::shared_ptr<Shader>& shader) {
        for (size_t i = 0; i < shader->constantCount(); ++i) {
            const ShaderConstantInfo info = shader->constantInfo(i);
            kernel->setConstant(info.key, info.defaultValue.empty() ? startValue(info.type, info.arrayCount)
                                                                    : info.defaultValue);
        }
        for (size_t b = 0; b < shader->constantBufferCount(); ++b) {
            const ShaderConstantBufferInfo info = shader->constantBufferInfo(b);
            ConstantBufferDesc desc;
            desc.name = "SweepCB";
            desc.size = info.size;
            std::shared_ptr<ConstantBuffer> buffer = kernel->createConstantBuffer(desc);
            ASSERT_TRUE(buffer);
            const std::span<std::byte> mapped = buffer->map(0);
            ASSERT_EQ(mapped.size(), info.size);
            std::memset(mapped.data(), 0, mapped.size());
            for (const ShaderConstantInfo& member : info.members) {
                const uint32_t size = constantRegisterSize(member.type, member.arrayCount, member.rowMajor);
                if (size != 0 && size_t(member.key.index) + size <= mapped.size()) {
                    packConstantRegisters(startValue(member.type, member.arrayCount), member.rowMajor,
                                          mapped.subspan(size_t(member.key.index), size));
                }
            }
            buffer->unmap();
            kernel->setConstantBuffer(info.key, buffer);
            keep.push_back(buffer);
        }
        for (size_t t = 0; t < shader->textureCount(); ++t) {
            const ShaderTextureInfo info = shader->textureInfo(t);
            std::shared_ptr<Texture> texture = textureOf(info.type);
            ASSERT_TRUE(texture) << info.key.name.characters();
            kernel->setTexture(info.key, texture);
            keep.push_back(texture);
        }
        for (size_t s = 0; s < shader->samplerCount(); ++s) {
            kernel->setSampler(shader->samplerKey(s), pointSampler());
        }
    }

    std::vector<std::shared_ptr<void>> keep;
};

TEST_P(HlslSweepTest, CompilesAndDrawsTheColourItComputes) {
    const SweepCase& c = GetParam();
    const std::shared_ptr<Shader> shader = compile(c);
    ASSERT_TRUE(shader && shader->isValid());

    const float clearColour[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    kernel->beginFrame();
    kernel->clear(ClearColor, clearColour);
    kernel->setShader(shader);
    bindStartValues(shader);
    const std::vector<uint32_t> image = drawScreenAndReadBack();

    const uint32_t centre = pixel(image, 64, 48);
    EXPECT_TRUE(closeTo(centre, c.expected)) << std::hex << "centre 0x" << centre << ", expected 0x" << c.expected;
    EXPECT_EQ(pixel(image, 0, 0), centre) << "the draw covers the whole target";
}

INSTANTIATE_TEST_SUITE_P(Corpus, HlslSweepTest, ::testing::ValuesIn(kSweepCases),
                         [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace zarn_test
