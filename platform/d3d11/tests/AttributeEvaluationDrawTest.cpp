// A pixel stage's attribute evaluations, drawn: EvaluateAttributeSnapped
// (value, offset) interpolates the input at the pixel's centre moved by the
// offset on a 16x16 grid, of which only the low 4 bits of each component
// count, sign-extended: (offset << 28) >> 28 sixteenths of a pixel, -8 to 7;
// EvaluateAttributeCentroid and EvaluateAttributeAtSample give the input at
// the pixel's centre on a target of one sample. The vertex stage draws a
// full-screen triangle whose attributes are the position in pixels of a 4x4
// target (plus constants), so a value interpolated at a point is that
// point; the centre pixel (2, 2) is read. Each evaluation is made of every
// form the input takes: a parameter, a member of an input structure, an
// element of an input array, a swizzle of an input vector, with offsets
// that are literals and values of a constant buffer.

#include "platform/d3d11/tests/GlTestUtil.h"

#include <gmock/gmock.h>

#include <array>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace d3d11gl::test;

namespace attribute_evaluation_test {
namespace {

// The position in pixels is p (TEXCOORD0); pa[0] = p, pa[1] = p + 10
// (TEXCOORD1-2); q = (p, 2p) (TEXCOORD3).
const char* const attributeVs = R"(
struct Out { float4 pos : SV_Position; float2 p : TEXCOORD0; float2 pa[2] : TEXCOORD1; float4 q : TEXCOORD3; };
Out main(uint id : SV_VertexID)
{
    Out o;
    float2 uv = float2((id << 1) & 2, id & 2);
    o.pos = float4(uv * float2(2, -2) + float2(-1, 1), 0.5, 1);
    o.p = uv * 4;
    o.pa[0] = o.p;
    o.pa[1] = o.p + 10;
    o.q = float4(o.p, 2 * o.p);
    return o;
}
)";

// The forms of the input evaluated: the entry point's parameters, and the
// expression of the value it evaluates, with the value at the pixel's centre
// (2.5, 2.5) of the form and its scale (q.wz moves twice as far, with x
// and y swapped).
struct InputForm {
    const char* name;
    const char* parameters;
    const char* value;
    float centre;
    float scale;
    bool swapped = false; // the value's x is the input's y
};

const InputForm kForms[] = {
    {"Parameter", "float4 pos : SV_Position, float2 p : TEXCOORD0", "p", 2.5f, 1},
    {"StructureMember", "In i", "i.p", 2.5f, 1},
    {"FirstArrayElement", "In i", "i.pa[0]", 2.5f, 1},
    {"SecondArrayElement", "In i", "i.pa[1]", 12.5f, 1},
    {"SwizzleOfAVector", "In i", "i.q.wz", 5.0f, 2, true},
};

// The documented reduction of an offset component: its low 4 bits,
// sign-extended, in sixteenths of a pixel.
float snapped(int32_t v) { return float(int32_t(uint32_t(v) << 28) >> 28) / 16.0f; }

struct Offset {
    const char* name;
    int32_t x, y;
};

const Offset kOffsets[] = {
    {"Zero", 0, 0},
    {"One", 1, 1},
    {"Extremes", -8, 7},
    {"ExtremesSwapped", 7, -8},
    {"EightWrapsToMinusEight", 8, -9},
    {"HighBitsIgnored", 15, 16},
    {"MinusOneAndMinusSixteen", -1, -16},
    {"LargeValues", 0x7FFFFFF3, int32_t(0x80000005u)},
};

struct EvaluationCase {
    std::string name;
    std::string source;
    std::array<float, 4> expected;
    std::array<int32_t, 4> constants; // the offset read from the buffer in x, y
};

void PrintTo(const EvaluationCase& c, std::ostream* out) { *out << c.name; }

std::string literal(int32_t v)
{
    return v == INT32_MIN ? "(-2147483647 - 1)" : v < 0 ? "(" + std::to_string(v) + ")" : std::to_string(v);
}

// Each form with each offset: a literal one in x, y and the same one read
// from the constant buffer in z, w (the buffer holds x, y); the drawn value
// is the distance moved from the centre, in pixels.
std::vector<EvaluationCase> evaluationCases()
{
    const std::string prefix =
        "struct In { float4 pos : SV_Position; float2 p : TEXCOORD0; float2 pa[2] : TEXCOORD1; float4 q : TEXCOORD3; };\n"
        "cbuffer C : register(b0) { int4 o; };\n";
    std::vector<EvaluationCase> cases;
    for (const InputForm& form : kForms) {
        const std::string centre = std::to_string(form.centre), scale = std::to_string(form.scale);
        for (const Offset& offset : kOffsets) {
            const std::string literalOffset = "int2(" + literal(offset.x) + ", " + literal(offset.y) + ")";
            std::string body = "float4 main(" + std::string(form.parameters) + ") : SV_Target\n{\n"
                + "    float2 a = EvaluateAttributeSnapped(" + form.value + ", " + literalOffset + ");\n"
                + "    float2 b = EvaluateAttributeSnapped(" + form.value + ", o.xy);\n"
                + "    return float4(a - " + centre + ", b - " + centre + ") / " + scale + ";\n}\n";
            float x = snapped(offset.x), y = snapped(offset.y);
            if (form.swapped)
                std::swap(x, y);
            cases.push_back({std::string("Snapped") + form.name + offset.name, prefix + body, {x, y, x, y},
                {offset.x, offset.y, 0, 0}});
        }
        std::string body = "float4 main(" + std::string(form.parameters) + ") : SV_Target\n{\n"
            + "    float2 a = EvaluateAttributeCentroid(" + form.value + ");\n"
            + "    float2 b = EvaluateAttributeAtSample(" + form.value + ", 0);\n"
            + "    return float4(a - " + centre + ", b - " + centre + ");\n}\n";
        cases.push_back({std::string("CentroidAndSample") + form.name, prefix + body, {0, 0, 0, 0}, {0, 0, 0, 0}});
    }
    return cases;
}

class AttributeEvaluationTest : public DrawTest, public ::testing::WithParamInterface<EvaluationCase> {};

TEST_P(AttributeEvaluationTest, InterpolatesTheInputAtTheSnappedOffset)
{
    const EvaluationCase& c = GetParam();
    Compiled code = compileHlsl(c.source, "main", "ps_5_0");
    ASSERT_EQ(code.result, S_OK) << code.messages << "\n" << c.source;
    Com<ID3D11PixelShader> p;
    ASSERT_EQ(device->CreatePixelShader(code.data(), code.size(), nullptr, p.out()), S_OK);
    Com<ID3D11VertexShader> v = vs(attributeVs);
    ASSERT_NE(v.get(), nullptr);

    auto buffer = makeBuffer(D3D11_BIND_CONSTANT_BUFFER, c.constants.data(), UINT(sizeof c.constants));
    ID3D11Buffer* buffers[] = {buffer.get()};
    context->PSSetConstantBuffers(0, 1, buffers);

    Target t = floatTarget(-100);
    drawBufferless(v.get(), p.get());
    const std::array<float, 4> drawn = centre(t);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(drawn[k], c.expected[k], 1e-4f) << "component " << k << "\n" << c.source;
}

INSTANTIATE_TEST_SUITE_P(Evaluations, AttributeEvaluationTest, ::testing::ValuesIn(evaluationCases()),
    [](const ::testing::TestParamInfo<EvaluationCase>& info) { return info.param.name; });

} // namespace
} // namespace attribute_evaluation_test
