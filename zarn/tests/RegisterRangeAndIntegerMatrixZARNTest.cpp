// Drawn through the kernel:
// - a texture or sampler declared after an array of them reads its own view,
//   not an element's: the array takes a range of registers;
// - the elements of integer and unsigned matrices (in a constant buffer,
//   static, local, in a structure, through a typedef or matrix<int, R, C>)
//   keep integer arithmetic: 7 / 2 is 3 and -7 % 4 / 2 is -1.

#include "zarn/tests/KernelTestSupport.h"

#include "vandril/render/Shader.h"

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace zarn_test {
namespace {

// The left half of the 128-pixel back buffer shows `left`, the right half `right`.
std::string halves(const std::string& declarations, const std::string& left, const std::string& right) {
    return declarations + R"(
struct VsOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
float4 psmain(VsOut i) : SV_Target {
    if (i.pos.x < 64) return )" + left + R"(;
    return )" + right + R"(;
}
)";
}

class RegisterRangeZARNTest : public KernelTest {};

// The kernel binds a texture by name at the array's first register and
// nothing at the others, so tex[1] reads no view; before, `other` shared
// tex[1]'s register and tex[1] read `other`'s view.
TEST_F(RegisterRangeZARNTest, TextureAfterAnArrayOfTexturesReadsItsOwnView) {
    const std::string stage = halves("Texture2D tex[3];\nTexture2D other;\nSamplerState s;\n",
                                     "i.pos.y < 48 ? tex[0].Sample(s, i.uv) : tex[1].Sample(s, i.uv)",
                                     "other.Sample(s, i.uv)");
    const std::shared_ptr<Shader> shader = makeShader({kQuadVertexShader, "", "", "", stage});
    ASSERT_TRUE(shader && shader->isValid());
    const uint32_t red = rgba(255, 0, 0, 255), yellow = rgba(255, 255, 0, 255);
    const std::shared_ptr<Texture> first = makeTexture(1, 1, {red});
    const std::shared_ptr<Texture> own = makeTexture(1, 1, {yellow});
    ASSERT_TRUE(first && own);

    const float black[4] = {0, 0, 0, 1};
    kernel->beginFrame();
    kernel->clear(ClearColor, black);
    kernel->setShader(shader);
    kernel->setSampler(shader->findSampler("s"), pointSampler());
    kernel->setTexture(shader->findTexture("tex"), first);
    kernel->setTexture(shader->findTexture("other"), own);
    const std::vector<uint32_t> image = drawScreenAndReadBack();

    EXPECT_EQ(pixel(image, 16, 24), red) << "tex[0]";
    EXPECT_NE(pixel(image, 16, 72), yellow) << "tex[1] reads the view of the texture after the array";
    EXPECT_EQ(pixel(image, 112, 48), yellow) << "other";
}

// A texture of two texels, red then green, read at u = 1.25: a wrapping
// sampler reads red, a clamping one green. `edge` wraps; ss[0] clamps and
// ss[1] is left unbound (Direct3D's default state clamps). Before, `edge`
// shared ss[1]'s register and ss[1] wrapped.
TEST_F(RegisterRangeZARNTest, SamplerAfterAnArrayOfSamplersIsItsOwnState) {
    const std::string stage = halves("Texture2D tex;\nSamplerState ss[2];\nSamplerState edge;\n",
                                     "i.pos.y < 48 ? tex.Sample(ss[0], float2(1.25, 0.5)) : tex.Sample(ss[1], float2(1.25, 0.5))",
                                     "tex.Sample(edge, float2(1.25, 0.5))");
    const std::shared_ptr<Shader> shader = makeShader({kQuadVertexShader, "", "", "", stage});
    ASSERT_TRUE(shader && shader->isValid());
    const uint32_t red = rgba(255, 0, 0, 255), green = rgba(0, 255, 0, 255);
    const std::shared_ptr<Texture> texture = makeTexture(2, 1, {red, green});
    ASSERT_TRUE(texture);
    SamplerDesc wrapping;
    wrapping.minFilter = MinFilter::Nearest;
    wrapping.magFilter = MagFilter::Nearest;
    wrapping.wrapU = WrapMode::Wrap;
    wrapping.wrapV = WrapMode::Wrap;
    const std::shared_ptr<Sampler> wrap = kernel->createSampler(wrapping);
    ASSERT_TRUE(wrap);

    const float black[4] = {0, 0, 0, 1};
    kernel->beginFrame();
    kernel->clear(ClearColor, black);
    kernel->setShader(shader);
    kernel->setTexture(shader->findTexture("tex"), texture);
    kernel->setSampler(shader->findSampler("ss"), pointSampler());
    kernel->setSampler(shader->findSampler("edge"), wrap);
    const std::vector<uint32_t> image = drawScreenAndReadBack();

    EXPECT_EQ(pixel(image, 16, 24), green) << "ss[0]";
    EXPECT_NE(pixel(image, 16, 72), red) << "ss[1] is the state of the sampler after the array";
    EXPECT_EQ(pixel(image, 112, 48), red) << "edge";
}

// One stage drawn over the whole target: its colour's components are
// integer expressions (offset by 100 so that negative results show), and
// `words` are the 32-bit words of the constant buffer D in Direct3D's layout.
struct IntegerCase {
    const char* name;
    const char* declarations;
    const char* red;
    const char* green;
    const char* blue;
    std::vector<int32_t> words;
    uint32_t expected[3];
};

void PrintTo(const IntegerCase& c, std::ostream* out) { *out << c.name; }

// D's int2x2 n is stored by columns, a register each: (n00, n10), (n01, n11).
const std::vector<int32_t> kMatrixWords = {7, 9, 0, 0, -7, 1, 0, 0};

const IntegerCase kIntegerCases[] = {
    {"StaticMatrixDivisionAndRemainder", "static const int2x2 m = int2x2(7, -7, 9, 1);",
     "m[0][0] / 2 * 10", "m._m01 % 4 / 2 * 10", "m[1][0] % 4 / 2 * 10", {}, {130, 90, 100}},
    {"BufferMatrixDivisionAndRemainder", "cbuffer D { int2x2 n; };",
     "n[0][0] / 2 * 10", "n._12 % 4 / 2 * 10", "n[1].x / 2 * 10", kMatrixWords, {130, 90, 140}},
    {"UnsignedMatrixDivision", "cbuffer D { uint2x2 u; };",
     "u[0][0] / 2u * 10u", "u._m11 / 2u * 10u", "u[1][0] / 4u * 10u", {13, 9, 0, 0, 7, 3, 0, 0}, {160, 110, 120}},
    {"ShiftsAndBitOperations", "cbuffer D { int2x2 n; };",
     "n[0][0] << 4", "(n[1][0] & 12) * 10", "(n[0] >> 1).y * 10", kMatrixWords, {212, 180, 60}},
    {"ComparisonsAndConversions", "cbuffer D { int2x2 n; };",
     "n[0][0] / 2 == 3 ? 50 : 20", "(float)(n[0][0] / 2) * 10", "asint(n._m10)", kMatrixWords, {150, 130, 109}},
    {"MatrixThroughATypedef", "typedef int2x2 imat;\ncbuffer D { imat n; };",
     "n[0][0] / 2 * 10", "n[0][1] % 4 / 2 * 10", "n[1][0]", kMatrixWords, {130, 90, 109}},
    {"MatrixAsATemplate", "cbuffer D { matrix<int, 2, 2> n; };",
     "n[0][0] / 2 * 10", "n[0][1] % 4 / 2 * 10", "n[1][0]", kMatrixWords, {130, 90, 109}},
    {"MatrixInAStructure", "struct P { float f; int2x2 k; };\ncbuffer D { P p; };",
     "p.k[0][0] / 2 * 10", "p.k._m01 % 4 / 2 * 10", "p.k[1][1] * 10",
     {0, 0, 0, 0, 7, 9, 0, 0, -7, 1, 0, 0}, {130, 90, 110}},
    {"ArrayOfMatrices", "cbuffer D { int2x2 a[2]; };",
     "a[1][0][0] / 2 * 10", "a[1]._m01 % 4 / 2 * 10", "a[0][1][1] * 10",
     {0, 0, 0, 0, 0, 1, 0, 0, 7, 9, 0, 0, -7, 1, 0, 0}, {130, 90, 110}},
    {"CompoundStoresIntoElements",
     "cbuffer D { int2x2 n; };\n"
     "int stored(int2x2 v) { v[0][0] <<= 2; v[1][0] /= 2; v._m01 %= 4; return v[0][0] + v[1][0] * 10 + v[0][1] * 100; }",
     "stored(n) % 100", "stored(n) / 100 * 10", "n[1][1] ^ 3", kMatrixWords, {68, 80, 102}},
    {"LocalCopyOfAMatrix", "cbuffer D { int2x2 n; };\nint halfOf(int2x2 v) { return v[0][0] / 2; }",
     "halfOf(n) * 10", "n[0][1] / 2 * 10", "n[1][0] / 2 * 10", kMatrixWords, {130, 70, 140}},
};

class IntegerMatrixZARNTest : public KernelTest, public ::testing::WithParamInterface<IntegerCase> {};

TEST_P(IntegerMatrixZARNTest, ElementsKeepIntegerArithmetic) {
    const IntegerCase& c = GetParam();
    const std::string stage = std::string(c.declarations) + R"(
struct VsOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
float4 psmain(VsOut i) : SV_Target {
    return float4(100 + ()" + c.red + "), 100 + (" + c.green + "), 100 + (" + c.blue + R"(), 255) / 255.0;
}
)";
    const std::shared_ptr<Shader> shader = makeShader({kQuadVertexShader, "", "", "", stage});
    ASSERT_TRUE(shader && shader->isValid());
    std::shared_ptr<ConstantBuffer> buffer;
    if (!c.words.empty()) {
        std::vector<float> bits(c.words.size());
        std::memcpy(bits.data(), c.words.data(), c.words.size() * 4);
        bits.resize((bits.size() + 3) / 4 * 4, 0.0f);
        buffer = constantBuffer("IntegerMatrixCB", bits);
        ASSERT_TRUE(buffer);
    }
    const float black[4] = {0, 0, 0, 1};
    kernel->beginFrame();
    kernel->clear(ClearColor, black);
    kernel->setShader(shader);
    if (buffer) {
        kernel->setConstantBuffer(shader->findConstantBuffer("D"), buffer);
    }
    const std::vector<uint32_t> image = drawScreenAndReadBack();
    EXPECT_EQ(pixel(image, 64, 48), rgba(c.expected[0], c.expected[1], c.expected[2], 255))
        << c.red << " | " << c.green << " | " << c.blue;
}

INSTANTIATE_TEST_SUITE_P(Cases, IntegerMatrixZARNTest, ::testing::ValuesIn(kIntegerCases),
                         [](const ::testing::TestParamInfo<IntegerCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace zarn_test
