// Overload resolution, as one table over the cross product of
//   argument: element type (bool, int, uint, float, double) by shape
//     (scalar, one-, two-, three- and four-component vector);
//   overload set: two user functions of one name whose parameters are two
//     distinct types of the same domain;
//   a second argument, for sets of two-parameter functions;
//   overload sets of half and the minimum-precision types (min16float,
//     min16int, min16uint) against each other and the full types, scalars
//     and two-component vectors;
//   user functions that share an intrinsic's name (max), by parameter type
//     and argument type;
// each call compiled in a pixel stage and, where Direct3D picks a function,
// drawn (the functions return their number); a call Direct3D refuses must be
// refused with its message. The expected choice comes from HLSL's ranking of
// implicit conversion sequences (the reference's "Function Overloading" and
// the language's conversion rules), written below in conversionRank:
//   exact match (float and float1 are the same shape), then a scalar or
//   one-component vector spread over a wider vector (splat), then widening
//   (a minimum-precision type or half to a wider type of its family:
//   min16float to half or float, min16int to int), promotion (float, half or
//   min16float to double), a change of sign (int to uint and back), narrowing
//   (a type to a narrower one of its family, float to half or min16float,
//   int to min16int or min16uint, however much precision goes), conversion
//   (any other change of element type), each of them alone before its
//   splat, and last dimension truncation (a vector to fewer components or
//   to a scalar), however many components go. A vector never widens to a
//   wider vector. Direct3D so chooses uint over min16int and min16int over
//   float for an int, double and double2 over half for a float, half4 over
//   float2 for a float4.
// Of two candidates, the one whose worst conversion (over its arguments)
// ranks better is chosen, whatever its other arguments: a truncation of one
// argument loses to conversions of all the others. Where the worst
// conversions rank alike, the candidate at least as good for every argument
// and better for one is chosen; two candidates that rank alike for every
// argument make the call ambiguous (X3067), and a call no candidate takes
// finds no match (X3013). User functions hide an intrinsic of their name for
// the calls one of them takes; calls none takes go to the intrinsic.
// Rows the ranking does not decide stay out of the domain (argumentDecided,
// direct3DChoice): two candidates that rank alike by different element types
// (except bool to int or float, which Direct3D calls ambiguous), truncations
// to different element types, and two-argument calls whose worst conversions
// rank alike where each candidate is better for one argument.
// A scalar, its one-component vector and its matrix of one element (float,
// float1, float1x1) are three types in a signature: each may be defined
// beside the others, and a function defined twice with one of them is
// redefined (X3003). In a call they are alike: every conversion ranks the
// same to each of them, so a call that two of them take is ambiguous.

#include "platform/d3d11/tests/GlTestUtil.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace d3d11gl::test;

// Named, so that its names meet no other file's in a unity batch.
namespace overload_table {
namespace {

// half and the minimum-precision types are element types of their own in a
// signature, narrower than the full type of their family.
enum class Elem { Bool, Int, Uint, Float, Double, Half, Min16Float, Min16Int, Min16Uint };
const char* const kElemNames[] = {"bool", "int", "uint", "float", "double", "half", "min16float", "min16int",
    "min16uint"};
const char* const kElemTitles[] = {"Bool", "Int", "Uint", "Float", "Double", "Half", "Min16Float", "Min16Int",
    "Min16Uint"};

// The family of an element type (its full type), and its width within it:
// 3 for the full type, 2 for half, 1 for the minimum-precision types.
Elem family(Elem e)
{
    switch (e) {
    case Elem::Half:
    case Elem::Min16Float: return Elem::Float;
    case Elem::Min16Int: return Elem::Int;
    case Elem::Min16Uint: return Elem::Uint;
    default: return e;
    }
}

int precisionWidth(Elem e) { return e == Elem::Half ? 2 : family(e) == e ? 3 : 1; }

// A scalar (components 0), a vector of 1 to 4 components, or a matrix of
// one element (matrix, components 1).
struct Ty {
    Elem elem;
    int components;
    bool matrix = false;
    bool operator==(const Ty&) const = default;
};

std::string spell(Ty t)
{
    return kElemNames[int(t.elem)] + (t.matrix ? std::string("1x1")
        : t.components ? std::to_string(t.components) : std::string());
}

std::string title(Ty t)
{
    return kElemTitles[int(t.elem)] + (t.matrix ? std::string("1x1")
        : t.components ? std::to_string(t.components) : std::string());
}

int width(Ty t) { return t.components ? t.components : 1; }

enum class Rank {
    Exact,
    Splat,
    Widening,
    SplatWidening,
    Promotion,
    SplatPromotion,
    Sign,
    SplatSign,
    Narrowing,
    SplatNarrowing,
    Conversion,
    SplatConversion,
    Truncation,
    TruncationWidening,
    TruncationPromotion,
    TruncationSign,
    TruncationNarrowing,
    TruncationConversion,
    None
};

Rank conversionRank(Ty from, Ty to)
{
    const int f = width(from), t = width(to);
    const int dimension = f == t ? 0 : (f == 1 ? 1 : (f > t ? 2 : -1));
    if (dimension < 0)
        return Rank::None;
    const Elem f0 = family(from.elem), t0 = family(to.elem);
    const bool sign = (f0 == Elem::Int && t0 == Elem::Uint) || (f0 == Elem::Uint && t0 == Elem::Int);
    const bool widening = precisionWidth(from.elem) < precisionWidth(to.elem);
    const bool narrowing = precisionWidth(from.elem) > precisionWidth(to.elem);
    // 0 exact, 1 widening, 2 promotion, 3 sign, 4 narrowing, 5 conversion
    const int data = f0 == t0 ? (widening ? 1 : narrowing ? 4 : 0)
        : f0 == Elem::Float && t0 == Elem::Double ? 2
        : sign ? (narrowing ? 4 : 3)
               : 5;
    static const Rank table[3][6] = {
        {Rank::Exact, Rank::Widening, Rank::Promotion, Rank::Sign, Rank::Narrowing, Rank::Conversion},
        {Rank::Splat, Rank::SplatWidening, Rank::SplatPromotion, Rank::SplatSign, Rank::SplatNarrowing,
            Rank::SplatConversion},
        {Rank::Truncation, Rank::TruncationWidening, Rank::TruncationPromotion, Rank::TruncationSign,
            Rank::TruncationNarrowing, Rank::TruncationConversion}};
    return table[dimension][data];
}

bool isTruncation(Rank r) { return r >= Rank::Truncation && r != Rank::None; }

enum class Outcome { First, Second, Ambiguous, NoMatch };

// One call: the arguments and the two candidates' parameter lists.
struct OverloadRow {
    std::vector<Ty> arguments;
    std::vector<Ty> first, second;
};

// Whether the ranking decides the row: for each argument, the two
// candidates' conversions either rank apart, or rank alike to one element
// type (or bool to int and float).
bool argumentDecided(Ty a, Ty p, Ty q)
{
    const Rank rp = conversionRank(a, p), rq = conversionRank(a, q);
    if (rp == Rank::None || rq == Rank::None)
        return true;
    if (isTruncation(rp) && isTruncation(rq) && p.elem != q.elem)
        return false;
    if (rp != rq || p.elem == q.elem)
        return true;
    const bool boolToIntOrFloat = a.elem == Elem::Bool && rp == Rank::Conversion
        && ((p.elem == Elem::Int && q.elem == Elem::Float) || (p.elem == Elem::Float && q.elem == Elem::Int));
    return boolToIntOrFloat;
}

std::optional<Outcome> direct3DChoice(const OverloadRow& r)
{
    bool firstViable = true, secondViable = true, firstBetter = false, secondBetter = false;
    Rank firstWorst = Rank::Exact, secondWorst = Rank::Exact;
    for (size_t i = 0; i < r.arguments.size(); ++i) {
        if (!argumentDecided(r.arguments[i], r.first[i], r.second[i]))
            return std::nullopt;
        const Rank a = conversionRank(r.arguments[i], r.first[i]), b = conversionRank(r.arguments[i], r.second[i]);
        firstViable = firstViable && a != Rank::None;
        secondViable = secondViable && b != Rank::None;
        firstBetter = firstBetter || a < b;
        secondBetter = secondBetter || b < a;
        firstWorst = std::max(firstWorst, a);
        secondWorst = std::max(secondWorst, b);
    }
    if (!firstViable && !secondViable)
        return Outcome::NoMatch;
    if (firstViable != secondViable)
        return firstViable ? Outcome::First : Outcome::Second;
    if (firstWorst != secondWorst)
        return firstWorst < secondWorst ? Outcome::First : Outcome::Second;
    if (firstBetter && secondBetter)
        return std::nullopt;
    if (!firstBetter && !secondBetter)
        return Outcome::Ambiguous;
    return firstBetter ? Outcome::First : Outcome::Second;
}

std::vector<Ty> allTypes()
{
    std::vector<Ty> types;
    for (Elem e : {Elem::Bool, Elem::Int, Elem::Uint, Elem::Float, Elem::Double})
        for (int n = 0; n <= 4; ++n)
            types.push_back({e, n});
    return types;
}

std::string parameters(const std::vector<Ty>& types)
{
    std::string s;
    for (size_t i = 0; i < types.size(); ++i)
        s += (i ? ", " : "") + spell(types[i]) + " p" + std::to_string(i);
    return s;
}

// A local of type `t` named `name`, set from the constant buffer (so that
// nothing is folded).
std::string argumentLocal(Ty t, const std::string& name)
{
    return "    " + spell(t) + " " + name + " = (" + spell(t) + ")v.x;\n";
}

// The overload set of `r` and a pixel stage that returns, in the words of
// its target, the number (1 or 2) of the function each call in `calls`
// chose, two bits a call.
std::string overloadSource(const std::vector<Ty>& first, const std::vector<Ty>& second,
    const std::vector<std::vector<Ty>>& calls)
{
    std::string s = "cbuffer C : register(b0) { float4 v; };\n";
    s += "uint f(" + parameters(first) + ") { return 1; }\n";
    s += "uint f(" + parameters(second) + ") { return 2; }\n";
    s += "uint4 main() : SV_Target\n{\n    uint4 r = 0;\n";
    for (size_t c = 0; c < calls.size(); ++c) {
        std::string arguments;
        for (size_t i = 0; i < calls[c].size(); ++i) {
            const std::string name = "a" + std::to_string(c) + "_" + std::to_string(i);
            s += argumentLocal(calls[c][i], name);
            arguments += (i ? ", " : "") + name;
        }
        s += "    r[" + std::to_string(c / 16) + "] |= f(" + arguments + ") << " + std::to_string(2 * (c % 16)) + ";\n";
    }
    return s + "    return r;\n}\n";
}

// One overload set with the calls of every argument list of the domain.
struct OverloadSet {
    std::vector<Ty> first, second;
    std::vector<std::vector<Ty>> calls;
    std::vector<Outcome> outcomes;
};

std::string setName(const OverloadSet& s)
{
    std::string n;
    for (Ty t : s.first)
        n += title(t);
    n += "Or";
    for (Ty t : s.second)
        n += title(t);
    return n;
}

void PrintTo(const OverloadSet& s, std::ostream* out) { *out << setName(s); }

void addSet(std::vector<OverloadSet>& sets, const std::vector<Ty>& first, const std::vector<Ty>& second,
    const std::vector<std::vector<Ty>>& argumentLists)
{
    OverloadSet set{first, second, {}, {}};
    for (const auto& arguments : argumentLists)
        if (auto o = direct3DChoice({arguments, first, second}))
            set.calls.push_back(arguments), set.outcomes.push_back(*o);
    if (!set.calls.empty())
        sets.push_back(set);
}

std::vector<OverloadSet> overloadSets()
{
    const std::vector<Ty> types = allTypes();
    std::vector<std::vector<Ty>> singles;
    for (Ty t : types)
        singles.push_back({t});
    std::vector<OverloadSet> sets;
    // (A scalar beside its one-component vector: oneElementSets.)
    for (size_t p = 0; p < types.size(); ++p)
        for (size_t q = p + 1; q < types.size(); ++q)
            if (types[p].elem != types[q].elem || width(types[p]) != 1 || width(types[q]) != 1)
                addSet(sets, {types[p]}, {types[q]}, singles);
    // Two parameters: the first argument's candidates from a few pairs, the
    // second's alike, so that a candidate may be better for one argument,
    // for both, or for neither.
    const std::vector<std::pair<Ty, Ty>> pairs = {{{Elem::Float, 0}, {Elem::Float, 3}},
        {{Elem::Float, 2}, {Elem::Int, 4}}, {{Elem::Int, 0}, {Elem::Double, 0}}, {{Elem::Float, 3}, {Elem::Float, 3}},
        {{Elem::Uint, 4}, {Elem::Int, 4}}, {{Elem::Double, 2}, {Elem::Float, 0}}};
    const std::vector<Ty> arguments = {{Elem::Float, 0}, {Elem::Int, 0}, {Elem::Float, 3}, {Elem::Int, 4}, {Elem::Uint, 0}};
    std::vector<std::vector<Ty>> doubles;
    for (Ty a : arguments)
        for (Ty b : arguments)
            doubles.push_back({a, b});
    for (const auto& x : pairs)
        for (const auto& y : pairs)
            if (!(x.first == x.second && y.first == y.second))
                addSet(sets, {x.first, y.first}, {x.second, y.second}, doubles);
    return sets;
}

// Overload sets of half and the minimum-precision types: every pair of
// scalars of which one at least is narrower than its full type, and a
// narrower scalar against a full two-component vector and the other way
// round; called with a scalar and a two-component vector of each type.
std::vector<OverloadSet> precisionSets()
{
    const std::vector<Elem> elems = {Elem::Int, Elem::Uint, Elem::Float, Elem::Double, Elem::Half, Elem::Min16Float,
        Elem::Min16Int, Elem::Min16Uint};
    std::vector<std::vector<Ty>> singles;
    for (Elem e : elems)
        for (int n : {0, 2})
            singles.push_back({{e, n}});
    const auto narrow = [](Elem e) { return precisionWidth(e) < 3; };
    std::vector<OverloadSet> sets;
    for (size_t p = 0; p < elems.size(); ++p)
        for (size_t q = p + 1; q < elems.size(); ++q)
            if (narrow(elems[p]) || narrow(elems[q]))
                addSet(sets, {{elems[p], 0}}, {{elems[q], 0}}, singles);
    for (Elem n : elems)
        for (Elem f : elems)
            if (narrow(n) && !narrow(f)) {
                addSet(sets, {{n, 0}}, {{f, 2}}, singles);
                addSet(sets, {{n, 2}}, {{f, 0}}, singles);
            }
    return sets;
}

// Overload sets of two of a scalar, its one-component vector and its matrix
// of one element, of every element type (matrices of the full types and
// half): called with every scalar, one-component vector and matrix of one
// element, and, but for the sets of a matrix, with two-component vectors.
std::vector<OverloadSet> oneElementSets()
{
    const std::vector<Elem> elems = {Elem::Bool, Elem::Int, Elem::Uint, Elem::Float, Elem::Double, Elem::Half,
        Elem::Min16Float, Elem::Min16Int, Elem::Min16Uint};
    const auto shapes = [](Elem e) {
        std::vector<Ty> out = {{e, 0}, {e, 1}};
        if (precisionWidth(e) > 1)
            out.push_back({e, 1, true});
        return out;
    };
    std::vector<std::vector<Ty>> ones, withVectors;
    for (Elem e : elems)
        for (Ty t : shapes(e))
            ones.push_back({t});
    withVectors = ones;
    for (Elem e : elems)
        withVectors.push_back({{e, 2}});
    std::vector<OverloadSet> sets;
    for (Elem e : elems) {
        const std::vector<Ty> s = shapes(e);
        for (size_t p = 0; p < s.size(); ++p)
            for (size_t q = p + 1; q < s.size(); ++q)
                addSet(sets, {s[p]}, {s[q]}, s[p].matrix || s[q].matrix ? ones : withVectors);
    }
    return sets;
}

class OverloadResolutionTest : public DrawTest, public ::testing::WithParamInterface<OverloadSet> {};

TEST_P(OverloadResolutionTest, ChoosesAsDirect3DRanks)
{
    const OverloadSet& set = GetParam();
    std::vector<std::vector<Ty>> chosen;
    std::vector<uint32_t> numbers;
    for (size_t c = 0; c < set.calls.size(); ++c) {
        const Outcome o = set.outcomes[c];
        if (o == Outcome::First || o == Outcome::Second) {
            chosen.push_back(set.calls[c]);
            numbers.push_back(o == Outcome::First ? 1 : 2);
            continue;
        }
        const std::string text = overloadSource(set.first, set.second, {set.calls[c]});
        Compiled compiled = compileHlsl(text, "main", "ps_5_0");
        EXPECT_LT(compiled.result, 0) << text;
        EXPECT_THAT(compiled.messages, ::testing::HasSubstr(o == Outcome::Ambiguous ? "X3067: 'f'" : "X3013: 'f'"))
            << text;
    }
    if (chosen.empty())
        return;
    ASSERT_LE(chosen.size(), 64u);
    const std::string text = overloadSource(set.first, set.second, chosen);
    Compiled compiled = compileHlsl(text, "main", "ps_5_0");
    ASSERT_EQ(compiled.result, S_OK) << text << compiled.messages;
    Com<ID3D11PixelShader> p;
    ASSERT_EQ(device->CreatePixelShader(compiled.data(), compiled.size(), nullptr, p.out()), S_OK);
    const std::array<uint32_t, 4> constants = {std::bit_cast<uint32_t>(1.0f), 0, 0, 0};
    const std::array<uint32_t, 4> words = centreWords(p.get(), constants);
    for (size_t c = 0; c < chosen.size(); ++c) {
        const uint32_t got = (words[c / 16] >> (2 * (c % 16))) & 3;
        std::string call;
        for (Ty t : chosen[c])
            call += (call.empty() ? "" : ", ") + spell(t);
        EXPECT_EQ(got, numbers[c]) << "f(" << call << ")\n" << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Overloads, OverloadResolutionTest, ::testing::ValuesIn(overloadSets()),
    [](const ::testing::TestParamInfo<OverloadSet>& info) { return setName(info.param); });
INSTANTIATE_TEST_SUITE_P(PrecisionOverloads, OverloadResolutionTest, ::testing::ValuesIn(precisionSets()),
    [](const ::testing::TestParamInfo<OverloadSet>& info) { return setName(info.param); });
INSTANTIATE_TEST_SUITE_P(OneElementOverloads, OverloadResolutionTest, ::testing::ValuesIn(oneElementSets()),
    [](const ::testing::TestParamInfo<OverloadSet>& info) { return setName(info.param); });

// A vector and a matrix of as many components (float4 and float2x2) are the
// same shape for a call: a float4 converts to a float2x2 as exactly as to a
// float4 (its components taken row by row), and the other way round, so a
// call both take is ambiguous (X3067), and either is better than a
// truncation (to float3, float2x1, float) or a conversion of the element
// type. Each function returns its number times 10 plus the element of its
// argument (row 1, column 0, of a matrix; component z of a vector; the
// scalar itself) that the argument's components 1, 2, 3, 4 put there.
struct ShapeRow {
    const char* first;
    const char* second;
    const char* argument;
    Outcome outcome;
    float value; // of the chosen function
};

std::string shapeRowName(const ShapeRow& r)
{
    const auto part = [](const char* type) {
        std::string out = type;
        out[0] = char(std::toupper(static_cast<unsigned char>(out[0])));
        return out;
    };
    return part(r.first) + "Or" + part(r.second) + "Called" + part(r.argument);
}

void PrintTo(const ShapeRow& r, std::ostream* out) { *out << shapeRowName(r); }

class VectorMatrixShapeTest : public DrawTest, public ::testing::WithParamInterface<ShapeRow> {};

TEST_P(VectorMatrixShapeTest, RanksAsTheSameShape)
{
    const ShapeRow& row = GetParam();
    const auto element = [](const std::string& type) {
        if (type.find('x') != std::string::npos)
            return std::string("(float)p[1][0]");
        if (type == "float" || type == "int")
            return std::string("(float)p");
        return std::string("(float)p.z");
    };
    const auto local = [](const std::string& type) {
        if (type.find('x') != std::string::npos)
            return type + " a = " + type + "(v.x, v.y, v.z, v.w);\n";
        return type + " a = (" + type + ")v;\n";
    };
    const std::string text = std::string("cbuffer C : register(b0) { float4 v; };\n") + "float f(" + row.first
        + " p) { return 10 + " + element(row.first) + "; }\nfloat f(" + row.second + " p) { return 20 + "
        + element(row.second) + "; }\nfloat4 main() : SV_Target\n{\n    " + local(row.argument)
        + "    return float4(f(a), 0, 0, 1);\n}\n";
    if (row.outcome == Outcome::Ambiguous) {
        Compiled compiled = compileHlsl(text, "main", "ps_5_0");
        EXPECT_LT(compiled.result, 0) << text;
        EXPECT_THAT(compiled.messages, ::testing::HasSubstr("X3067: 'f'")) << text;
        return;
    }
    Com<ID3D11PixelShader> shader = ps(text.c_str());
    ASSERT_TRUE(shader.get()) << text;
    const float constants[4] = {1, 2, 3, 4};
    auto buffer = makeBuffer(D3D11_BIND_CONSTANT_BUFFER, constants, UINT(sizeof constants));
    ID3D11Buffer* buffers[] = {buffer.get()};
    context->PSSetConstantBuffers(0, 1, buffers);
    Target t = floatTarget(0.5f);
    fullScreen(shader.get());
    EXPECT_EQ(centre(t)[0], (row.outcome == Outcome::First ? 10.0f : 20.0f) + row.value) << text;
}

INSTANTIATE_TEST_SUITE_P(Overloads, VectorMatrixShapeTest,
    ::testing::Values(ShapeRow{"float2x2", "float4", "float4", Outcome::Ambiguous, 0},
        ShapeRow{"float2x2", "float4", "float2x2", Outcome::Ambiguous, 0},
        ShapeRow{"float2x2", "float3", "float4", Outcome::First, 3},
        ShapeRow{"float2x2", "float", "float4", Outcome::First, 3},
        ShapeRow{"float2x2", "float2x1", "float4", Outcome::First, 3},
        ShapeRow{"float4", "float2x1", "float2x2", Outcome::First, 3},
        ShapeRow{"float4", "float", "float2x2", Outcome::First, 3},
        ShapeRow{"float2x2", "int4", "float4", Outcome::First, 3},
        ShapeRow{"float4", "int2x2", "float2x2", Outcome::First, 3}),
    [](const ::testing::TestParamInfo<ShapeRow>& info) { return shapeRowName(info.param); });

// Two definitions of a function whose parameters are spelled alike or as
// another of a scalar, its one-component vector and its matrix of one
// element: the same type spelled twice is a redefinition (X3003); two of
// the three types are two overloads, both compiled.
struct SignatureRow {
    const char* first;
    const char* second;
    bool redefined;
};

class OneElementSignatureTest : public ::testing::TestWithParam<SignatureRow> {};

TEST_P(OneElementSignatureTest, DefinesOverloadsOfDistinctTypes)
{
    const SignatureRow& row = GetParam();
    const std::string text = std::string("float f(") + row.first + " x) { return 1; }\nfloat f(" + row.second
        + " x) { return 2; }\nfloat4 main() : SV_Target { return 0; }\n";
    Compiled compiled = compileHlsl(text, "main", "ps_5_0");
    if (row.redefined) {
        EXPECT_LT(compiled.result, 0) << text;
        EXPECT_THAT(compiled.messages, ::testing::HasSubstr("(2,7): error X3003: redefinition of 'f'")) << text;
    } else {
        EXPECT_EQ(compiled.result, S_OK) << text << compiled.messages;
    }
}

INSTANTIATE_TEST_SUITE_P(Overloads, OneElementSignatureTest,
    ::testing::Values(SignatureRow{"float", "float1", false}, SignatureRow{"float", "float1x1", false},
        SignatureRow{"float1", "float1x1", false}, SignatureRow{"float1", "float1", true},
        SignatureRow{"float1x1", "float1x1", true}, SignatureRow{"float1", "vector<float, 1>", true},
        SignatureRow{"float1x1", "matrix<float, 1, 1>", true}, SignatureRow{"int", "int1", false},
        SignatureRow{"uint1", "uint1", true}, SignatureRow{"bool", "bool1x1", false},
        SignatureRow{"half", "half1", false}, SignatureRow{"min16float", "min16float1", false},
        SignatureRow{"min16float1", "min16float1", true}, SignatureRow{"double1", "double1x1", false}),
    [](const ::testing::TestParamInfo<SignatureRow>& info) { return "Row" + std::to_string(info.index); });

// User functions named after an intrinsic (max): a call one of them takes
// goes to the best of them, by the ranking above, even where the intrinsic
// would match exactly; a call none takes goes to the intrinsic. The user's
// max returns a + b + 100, the intrinsic the larger of 1 and 2.
struct IntrinsicNameRow {
    Ty parameter;
    Ty argument;
};

std::string intrinsicRowName(const IntrinsicNameRow& r) { return "User" + title(r.parameter) + "Called" + title(r.argument); }

void PrintTo(const IntrinsicNameRow& r, std::ostream* out) { *out << intrinsicRowName(r); }

std::vector<IntrinsicNameRow> intrinsicNameRows()
{
    std::vector<IntrinsicNameRow> rows;
    const std::vector<Ty> types = {{Elem::Float, 0}, {Elem::Float, 2}, {Elem::Float, 4}, {Elem::Int, 0}, {Elem::Int, 2},
        {Elem::Double, 0}};
    for (Ty p : types)
        for (Ty a : types)
            rows.push_back({p, a});
    return rows;
}

class IntrinsicNameOverloadTest : public DrawTest, public ::testing::WithParamInterface<IntrinsicNameRow> {};

TEST_P(IntrinsicNameOverloadTest, UserFunctionsTakeTheCallsTheyMatch)
{
    const IntrinsicNameRow& row = GetParam();
    const bool user = conversionRank(row.argument, row.parameter) != Rank::None;
    const std::string p = spell(row.parameter), a = spell(row.argument);
    const std::string text = "cbuffer C : register(b0) { float4 v; };\n" + p + " max(" + p + " x, " + p + " y) { return x + y + 100; }\n"
        "float4 main() : SV_Target\n{\n    " + a + " one = (" + a + ")v.x, two = (" + a + ")v.y;\n"
        "    return float4((float)max(one, two), 0, 0, 1);\n}\n";
    Com<ID3D11PixelShader> shader = ps(text.c_str());
    ASSERT_TRUE(shader.get()) << text;
    const float constants[4] = {1, 2, 0, 0};
    auto buffer = makeBuffer(D3D11_BIND_CONSTANT_BUFFER, constants, UINT(sizeof constants));
    ID3D11Buffer* buffers[] = {buffer.get()};
    context->PSSetConstantBuffers(0, 1, buffers);
    Target t = floatTarget(0.5f);
    fullScreen(shader.get());
    EXPECT_EQ(centre(t)[0], user ? 103.0f : 2.0f) << text;
}

INSTANTIATE_TEST_SUITE_P(Overloads, IntrinsicNameOverloadTest, ::testing::ValuesIn(intrinsicNameRows()),
    [](const ::testing::TestParamInfo<IntrinsicNameRow>& info) { return intrinsicRowName(info.param); });

// Intrinsics of vectors of any size (reflect, faceforward), called with
// each shape of argument (a scalar, a one-component vector, a vector of 2 to
// 4 components): Direct3D chooses the size of the overload by the ranking
// above (a scalar is a one-component vector, spread over a wider one; a
// vector truncates to a narrower one), and computes on the arguments
// converted to it: reflect(i, n) = i - 2 n dot(i, n), faceforward(n, i, ng)
// = -n sign(dot(i, ng)). The result, of the chosen size, fills the target's
// first components. A call no size ranks best for (a scalar spread against
// a vector truncated, both ways) is ambiguous (X3067).
struct VectorIntrinsicRow {
    const char* name;
    std::vector<int> widths; // 0 a scalar, else the components of a vector
};

std::string vectorIntrinsicRowName(const VectorIntrinsicRow& r)
{
    std::string n = std::string(r.name) == "reflect" ? "Reflect" : "Faceforward";
    for (int w : r.widths)
        n += w ? "Float" + std::to_string(w) : std::string("Float");
    return n;
}

void PrintTo(const VectorIntrinsicRow& r, std::ostream* out) { *out << vectorIntrinsicRowName(r); }

std::vector<VectorIntrinsicRow> vectorIntrinsicRows()
{
    std::vector<VectorIntrinsicRow> rows;
    for (int a = 0; a <= 4; ++a)
        for (int b = 0; b <= 4; ++b) {
            rows.push_back({"reflect", {a, b}});
            for (int c = 0; c <= 4; ++c)
                rows.push_back({"faceforward", {a, b, c}});
        }
    return rows;
}

// The size of the overload Direct3D chooses (1 to 4), 0 where none takes
// the call, -1 where the call is ambiguous.
int chosenSize(const std::vector<int>& widths)
{
    std::vector<std::vector<Rank>> ranks;
    std::vector<int> sizes;
    for (int n = 1; n <= 4; ++n) {
        std::vector<Rank> r;
        for (int w : widths)
            r.push_back(conversionRank({Elem::Float, w}, {Elem::Float, n}));
        if (std::find(r.begin(), r.end(), Rank::None) == r.end())
            ranks.push_back(r), sizes.push_back(n);
    }
    const auto better = [](const std::vector<Rank>& a, const std::vector<Rank>& b) {
        const Rank wa = *std::max_element(a.begin(), a.end()), wb = *std::max_element(b.begin(), b.end());
        if (wa != wb)
            return wa < wb;
        bool some = false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (b[i] < a[i])
                return false;
            some = some || a[i] < b[i];
        }
        return some;
    };
    if (sizes.empty())
        return 0;
    for (size_t k = 0; k < sizes.size(); ++k) {
        bool best = true;
        for (size_t j = 0; j < sizes.size(); ++j)
            best = best && (j == k || better(ranks[k], ranks[j]));
        if (best)
            return sizes[k];
    }
    return -1;
}

class VectorIntrinsicShapeTest : public DrawTest, public ::testing::WithParamInterface<VectorIntrinsicRow> {};

TEST_P(VectorIntrinsicShapeTest, ComputesOnTheChosenSize)
{
    const VectorIntrinsicRow& row = GetParam();
    const std::array<std::array<float, 4>, 3> values = {{{0.5f, -0.1f, 0.2f, 0.3f}, {0.6f, 0.4f, -0.3f, 1.0f},
        {0.3f, 0.2f, 0.9f, -0.5f}}};
    const char* const names[] = {"a", "b", "c"};
    const int n = chosenSize(row.widths);
    ASSERT_NE(n, 0) << "some size takes every row";
    std::string text = "cbuffer C : register(b0) { float4 a; float4 b; float4 c; };\nfloat4 main() : SV_Target\n{\n";
    std::string arguments;
    const char* const swizzles[] = {".x", ".x", ".xy", ".xyz", ""};
    for (size_t k = 0; k < row.widths.size(); ++k) {
        const int w = row.widths[k];
        const std::string type = w ? "float" + std::to_string(w) : "float";
        text += "    " + type + " p" + std::to_string(k) + " = " + names[k] + swizzles[w] + ";\n";
        arguments += (k ? ", p" : "p") + std::to_string(k);
    }
    if (n < 0) {
        text += "    return " + std::string(row.name) + "(" + arguments + ").x;\n}\n";
        Compiled compiled = compileHlsl(text, "main", "ps_5_0");
        EXPECT_LT(compiled.result, 0) << text;
        EXPECT_THAT(compiled.messages, ::testing::HasSubstr("X3067: '" + std::string(row.name) + "'")) << text;
        return;
    }
    const std::string result = n == 1 ? "float" : "float" + std::to_string(n);
    const char* const fill[] = {"", ".x", ".xy", ".xyz", ".xyzw"};
    text += "    " + result + " r = " + row.name + "(" + arguments + ");\n    float4 o = 0;\n    o" + fill[n]
        + " = r;\n    return o;\n}\n";
    // The arguments converted to the chosen size.
    std::vector<std::array<float, 4>> converted;
    for (size_t k = 0; k < row.widths.size(); ++k) {
        std::array<float, 4> v{};
        for (int j = 0; j < n; ++j)
            v[j] = row.widths[k] <= 1 ? values[k][0] : values[k][j];
        converted.push_back(v);
    }
    const auto dot = [n](const std::array<float, 4>& x, const std::array<float, 4>& y) {
        float d = 0;
        for (int j = 0; j < n; ++j)
            d += x[j] * y[j];
        return d;
    };
    std::array<float, 4> expected{};
    for (int j = 0; j < n; ++j) {
        if (std::string(row.name) == "reflect") {
            expected[j] = converted[0][j] - 2 * dot(converted[0], converted[1]) * converted[1][j];
        } else {
            const float d = dot(converted[1], converted[2]);
            expected[j] = -converted[0][j] * float((d > 0) - (d < 0));
        }
    }
    Com<ID3D11PixelShader> shader = ps(text.c_str());
    ASSERT_TRUE(shader.get()) << text;
    float constants[12];
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 4; ++j)
            constants[4 * k + j] = values[k][j];
    auto buffer = makeBuffer(D3D11_BIND_CONSTANT_BUFFER, constants, UINT(sizeof constants));
    ID3D11Buffer* buffers[] = {buffer.get()};
    context->PSSetConstantBuffers(0, 1, buffers);
    Target t = floatTarget(0.5f);
    fullScreen(shader.get());
    const std::array<float, 4> got = centre(t);
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(got[j], expected[j], 1e-5f) << "component " << j << "\n" << text;
}

INSTANTIATE_TEST_SUITE_P(Overloads, VectorIntrinsicShapeTest, ::testing::ValuesIn(vectorIntrinsicRows()),
    [](const ::testing::TestParamInfo<VectorIntrinsicRow>& info) { return vectorIntrinsicRowName(info.param); });

} // namespace
} // namespace overload_table
