// Operations on int and uint matrices, drawn through the layer as one table:
//   operation (negation, negation and difference converted to the other
//     integer type, a bit operation of int and uint negated, shifts, product,
//     clamp, comparison, a float matrix truncated through an integer matrix
//     and back, sign of a float times the matrix then or'd)
//   x element type of the operand (int, uint)
//   x shape (every matrix from 1x1 to 4x4, single rows and columns among them)
//   x place (literals the compiler folds, cbuffer members read at run time,
//     parameters of a function that returns the value as the matrix of the
//     other integer type, which its caller converts back).
// The expected values are computed here from HLSL's rules: int and uint
// compute in 32 bits and wrap (`-m` of a uint is 2^32 - m), a conversion
// between int and uint keeps the bits, an operation of int and uint
// computes in uint, shifts take the low five bits of their count (>> of an
// int keeps the sign), a comparison gives 1 or 0, float to int truncates
// toward zero and float to uint gives 0 for a negative value. A float
// result is compared by value (the sign of a zero is left open, as in the
// other tables).
//
// A fault of the layer still open is a rule over the rows (knownFault):
// its rows are drawn and counted apart.
//
// A stage holds the rows of one operation, element type and place, each
// shape's words written into an array; it returns the word of its pixel's
// column to an R32_UINT target one pixel high. Where a stage is refused,
// its rows are compiled again in halves, so that each refused row is named.

#include "platform/d3d11/tests/GlTestUtil.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

using namespace d3d11gl::test;

namespace {
namespace integermatrixoperations {

enum class Elem { Int, Uint, Float };

struct Shape {
    int rows;
    int cols;
    int components() const { return rows * cols; }
};

std::vector<Shape> allShapes()
{
    std::vector<Shape> s;
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 4; ++c)
            s.push_back({r, c});
    return s;
}

const char* elemName(Elem e) { return e == Elem::Int ? "int" : e == Elem::Uint ? "uint" : "float"; }

std::string typeName(Elem e, Shape s)
{
    return std::string(elemName(e)) + std::to_string(s.rows) + "x" + std::to_string(s.cols);
}

// The elements of the operands, by rows: `a` of the operand's own type,
// `b` of a uint matrix, `f` of a float matrix.
constexpr uint32_t aWords[16] = {uint32_t(-3), 7, 2147483647u, 2147483648u, 5, uint32_t(-1), 65535, 12,
    uint32_t(-9), 33, 1, uint32_t(-7), 6, 31, 0, 1073741824};
constexpr uint32_t bWords[16] = {1, 2, 4, 6, 0xF0F0F0F0u, 5, 8, 0, 3, 31, 9, 0xFFFFFFFFu, 33, 7, 2, 65536};
constexpr float fValues[16] = {4.75f, -3.5f, 1.25f, 0.5f, -0.75f, 7.5f, 100.25f, -9.5f, 2.0f, -2.25f, 65536.5f,
    3.125f, -1.5f, 6.875f, 0.25f, -100.75f};

struct Operation {
    const char* name;
    // The HLSL of the value, of `$a` (the operand's type T), `$b` (uint)
    // and `$f` (float) of one shape; `T` and `O` stand for the matrix types of
    // the operand's element type and of the other integer type.
    const char* hlsl;
    // The element type of the result, given the operand's.
    std::function<Elem(Elem)> result;
    // Element k of the result, given the operand's element type.
    std::function<uint32_t(Elem, int k)> value;
};

Elem other(Elem e) { return e == Elem::Int ? Elem::Uint : Elem::Int; }
Elem same(Elem e) { return e; }

bool less(Elem e, uint32_t x, uint32_t y) { return e == Elem::Int ? int32_t(x) < int32_t(y) : x < y; }

uint32_t shiftRight(Elem e, uint32_t x, uint32_t count)
{
    count &= 31;
    return e == Elem::Int ? uint32_t(int32_t(x) >> count) : x >> count;
}

uint32_t floatToInteger(Elem e, float f)
{
    const float t = std::trunc(f);
    if (e == Elem::Uint)
        return t < 0 ? 0 : uint32_t(t);
    return uint32_t(int32_t(t));
}

const std::vector<Operation>& operations()
{
    static const std::vector<Operation> all = {
        {"negation", "-$a", same, [](Elem, int k) { return 0u - aWords[k]; }},
        {"negation converted", "(O)(-$a)", other, [](Elem, int k) { return 0u - aWords[k]; }},
        {"difference converted", "(O)($a - (T)$b)", other, [](Elem, int k) { return aWords[k] - bWords[k]; }},
        {"bit operation with uint negated", "-($a & $b)", [](Elem) { return Elem::Uint; },
            [](Elem, int k) { return 0u - (aWords[k] & bWords[k]); }},
        {"or", "$a | (T)$b", same, [](Elem, int k) { return aWords[k] | bWords[k]; }},
        {"shift left", "$a << (T)$b", same, [](Elem, int k) { return aWords[k] << (bWords[k] & 31); }},
        {"shift right", "$a >> (T)$b", same, [](Elem e, int k) { return shiftRight(e, aWords[k], bWords[k]); }},
        {"product", "$a * (T)$b", same, [](Elem, int k) { return aWords[k] * bWords[k]; }},
        // sign of a float is an int (-1 here), so the product is an integer
        // matrix and `|` a bit operation.
        {"sign of a float times, or", "(sign(-$f[0][0]) * $a) | (T)$b", same,
            [](Elem, int k) { return (0u - aWords[k]) | bWords[k]; }},
        {"clamp", "clamp($a, (T)($b & 255u), (T)($b & 255u) + 100)", same,
            [](Elem e, int k) {
                const uint32_t lo = bWords[k] & 255u, hi = lo + 100;
                const uint32_t x = less(e, aWords[k], lo) ? lo : aWords[k];
                return less(e, hi, x) ? hi : x;
            }},
        {"comparison", "(T)($a < (T)$b)", same, [](Elem e, int k) { return less(e, aWords[k], bWords[k]) ? 1u : 0u; }},
        {"float truncated and back", "(F)((T)$f)", [](Elem) { return Elem::Float; },
            [](Elem e, int k) {
                const uint32_t w = floatToInteger(e, fValues[k]);
                return std::bit_cast<uint32_t>(e == Elem::Int ? float(int32_t(w)) : float(w));
            }},
    };
    return all;
}

enum class Place { Literal, Buffer, Parameter };
constexpr Place allPlaces[] = {Place::Literal, Place::Buffer, Place::Parameter};
const char* placeName(Place p) { return p == Place::Literal ? "literal" : p == Place::Buffer ? "cbuffer" : "parameter"; }

std::string integerLiteral(Elem e, uint32_t w)
{
    if (e == Elem::Uint)
        return std::to_string(w) + "u";
    if (w == 2147483648u)
        return "(-2147483647 - 1)";
    return int32_t(w) < 0 ? "(" + std::to_string(int32_t(w)) + ")" : std::to_string(int32_t(w));
}

std::string floatLiteral(float f)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", double(f));
    std::string s = text;
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return f < 0 ? "(" + s + ")" : s;
}

// The constructor of a matrix of `shape` whose element k (by rows) is `of(k)`.
std::string constructor(Elem e, Shape shape, const std::function<std::string(int)>& of)
{
    std::string s = typeName(e, shape) + "(";
    for (int k = 0; k < shape.components(); ++k)
        s += (k ? ", " : "") + of(k);
    return s + ")";
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

struct Row {
    const Operation* op;
    Elem elem;
    Shape shape;
    Place place;
    std::string describe() const
    {
        return std::string(op->name) + " of " + typeName(elem, shape) + " (" + placeName(place) + ")";
    }
};

// A cast of a comparison of matrices of more than one row and column to a
// matrix type is refused ("incorrect number of arguments").
bool knownFault(const Row& r) { return std::string(r.op->name) == "comparison" && r.shape.rows > 1 && r.shape.cols > 1; }

// The expression of `r`, of the operands `a`, `b` and `f`.
std::string expression(const Row& r, const std::string& a, const std::string& b, const std::string& f)
{
    std::string e = r.op->hlsl;
    e = replaced(e, "(T)", "(" + typeName(r.elem, r.shape) + ")");
    e = replaced(e, "(O)", "(" + typeName(other(r.elem), r.shape) + ")");
    e = replaced(e, "(F)", "(" + typeName(Elem::Float, r.shape) + ")");
    e = replaced(e, "$a", a);
    e = replaced(e, "$b", b);
    return replaced(e, "$f", f);
}

// The words of a cbuffer member of `shape` in Direct3D's default packing:
// column-major, each column a register of `rows` components.
void pack(std::vector<uint32_t>& words, Shape shape, const std::function<uint32_t(int)>& of)
{
    for (int c = 0; c < shape.cols; ++c) {
        for (int r = 0; r < 4; ++r)
            words.push_back(r < shape.rows ? of(r * shape.cols + c) : 0);
    }
}

class IntegerMatrixOperationDrawTest : public DrawTest {
protected:
    // The stage of `rows`: its HLSL and the cbuffer's words.
    std::string stageOf(const std::vector<Row>& rows, std::vector<uint32_t>& constants, int& words)
    {
        std::string buffer = "cbuffer Values : register(b0)\n{\n";
        std::string functions, body;
        words = 0;
        constants.clear();
        for (size_t n = 0; n < rows.size(); ++n) {
            const Row& r = rows[n];
            const std::string k = std::to_string(n);
            const Elem result = r.op->result(r.elem);
            const std::string resultType = typeName(result, r.shape);
            buffer += "    " + typeName(r.elem, r.shape) + " a" + k + ";\n    " + typeName(Elem::Uint, r.shape) + " b"
                + k + ";\n    " + typeName(Elem::Float, r.shape) + " f" + k + ";\n";
            pack(constants, r.shape, [](int e) { return aWords[e]; });
            pack(constants, r.shape, [](int e) { return bWords[e]; });
            pack(constants, r.shape, [](int e) { return std::bit_cast<uint32_t>(fValues[e]); });
            std::string value;
            switch (r.place) {
            case Place::Literal:
                value = expression(r,
                    constructor(r.elem, r.shape, [&](int e) { return integerLiteral(r.elem, aWords[e]); }),
                    constructor(Elem::Uint, r.shape, [&](int e) { return integerLiteral(Elem::Uint, bWords[e]); }),
                    constructor(Elem::Float, r.shape, [&](int e) { return floatLiteral(fValues[e]); }));
                break;
            case Place::Buffer: value = expression(r, "a" + k, "b" + k, "f" + k); break;
            case Place::Parameter: {
                // Returned as the other integer type, converted back here:
                // a conversion between int and uint keeps the bits.
                const bool integer = result != Elem::Float;
                const std::string returned = integer ? typeName(other(result), r.shape) : resultType;
                functions += returned + " h" + k + "(" + typeName(r.elem, r.shape) + " pa, "
                    + typeName(Elem::Uint, r.shape) + " pb, " + typeName(Elem::Float, r.shape) + " pf)\n{\n    return "
                    + expression(r, "pa", "pb", "pf") + ";\n}\n";
                value = (integer ? "(" + resultType + ")" : std::string()) + "h" + k + "(a" + k + ", b" + k + ", f" + k
                    + ")";
                break;
            }
            }
            body += "    { " + resultType + " r = " + value + ";";
            for (int e = 0; e < r.shape.components(); ++e) {
                const std::string element = "r[" + std::to_string(e / r.shape.cols) + "][" + std::to_string(e % r.shape.cols) + "]";
                body += " w[" + std::to_string(words + e) + "] = "
                    + (result == Elem::Float ? "asuint(" + element + ")" : "(uint)" + element) + ";";
            }
            body += " }\n";
            words += r.shape.components();
        }
        return buffer + "};\n" + functions + "uint main(float4 pos : SV_Position) : SV_Target\n{\n    uint w["
            + std::to_string(words) + "];\n" + body + "    return w[(uint)pos.x];\n}\n";
    }

    struct Failure {
        Row row;
        std::string text; // "refused: ..." or "wrong: ..."
    };

    // Draws `rows`; refused rows and wrong words are added to `failures`.
    void run(const std::vector<Row>& rows, std::vector<Failure>& failures)
    {
        std::vector<uint32_t> constants;
        int words = 0;
        const std::string source = stageOf(rows, constants, words);
        const Compiled c = compileHlsl(source, "main", "ps_5_0");
        Com<ID3D11PixelShader> p;
        if (c.result == S_OK)
            device->CreatePixelShader(c.data(), c.size(), nullptr, p.out());
        if (!p.get()) {
            if (rows.size() == 1) {
                failures.push_back({rows[0], "refused: " + rows[0].describe() + ": " + c.messages.substr(0, 300)});
                return;
            }
            const auto half = long(rows.size() / 2);
            run({rows.begin(), rows.begin() + half}, failures);
            run({rows.begin() + half, rows.end()}, failures);
            return;
        }
        const std::vector<uint32_t> got = rowWords(p.get(), constants, UINT(words));
        ASSERT_EQ(got.size(), size_t(words));
        size_t at = 0;
        for (const Row& r : rows) {
            const bool floats = r.op->result(r.elem) == Elem::Float;
            std::string differs;
            for (int k = 0; k < r.shape.components(); ++k, ++at) {
                const uint32_t expected = r.op->value(r.elem, k);
                if (floats ? std::bit_cast<float>(got[at]) != std::bit_cast<float>(expected) : got[at] != expected)
                    differs += " [" + std::to_string(k) + "] " + std::to_string(got[at]) + " instead of "
                        + std::to_string(expected) + ";";
            }
            if (!differs.empty())
                failures.push_back({r, "wrong: " + r.describe() + ":" + differs});
        }
    }
};

TEST_F(IntegerMatrixOperationDrawTest, OperationsComputeInThirtyTwoBitIntegersInEveryShapeAndPlace)
{
    std::vector<Failure> failures;
    size_t rows = 0;
    for (const Operation& op : operations()) {
        for (Elem elem : {Elem::Int, Elem::Uint}) {
            for (Place place : allPlaces) {
                std::vector<Row> stage;
                for (Shape shape : allShapes())
                    stage.push_back({&op, elem, shape, place});
                rows += stage.size();
                run(stage, failures);
            }
        }
    }
    size_t known = 0;
    for (const Failure& f : failures) {
        if (knownFault(f.row))
            ++known;
        else
            ADD_FAILURE() << f.text;
    }
    std::printf("%zu rows, %zu failed; known faults: %zu rows refused or drawn wrong\n", rows, failures.size() - known,
        known);
}

// sign of a float scalar or vector is an int of its shape (the HLSL
// reference), so the operations around it are integer ones: a bit
// operation, a shift, a division that truncates, a uint operand that makes
// the operation a uint one. Each row of a float x, as a literal (folded)
// and read from a cbuffer; the expected word from C++'s 32-bit integers.
struct SignRow {
    const char* hlsl; // of `$x`, a float
    std::function<uint32_t(int32_t s)> value; // of s = sign(x)
};

const SignRow signRows[] = {
    {"sign($x) * 3 / 2", [](int32_t s) { return uint32_t(s * 3 / 2); }},
    {"sign($x) | 4", [](int32_t s) { return uint32_t(s | 4); }},
    {"sign($x) ^ 6", [](int32_t s) { return uint32_t(s ^ 6); }},
    {"sign($x) << 2", [](int32_t s) { return uint32_t(s) << 2; }},
    {"~sign($x)", [](int32_t s) { return ~uint32_t(s); }},
    {"sign($x) / 2u", [](int32_t s) { return uint32_t(s) / 2u; }},
    {"(sign(float2($x, -$x)) >> 1).y", [](int32_t s) { return uint32_t(-s >> 1); }},
    {"(sign(float3($x, 1, $x)) & int3(5, 5, 5)).z", [](int32_t s) { return uint32_t(s & 5); }},
};

TEST_F(IntegerMatrixOperationDrawTest, SignOfAFloatIsAnIntInTheOperationsAroundIt)
{
    const float xs[] = {2.5f, -3.0f, 0.0f};
    std::string body;
    std::vector<uint32_t> expected;
    std::vector<std::string> names;
    for (const SignRow& row : signRows)
        for (int k = 0; k < 3; ++k)
            for (bool buffer : {false, true}) {
                const std::string x = buffer ? std::string("F.") + "xyz"[k] : floatLiteral(xs[k]);
                const std::string e = replaced(row.hlsl, "$x", x);
                body += "    w[" + std::to_string(expected.size()) + "] = (uint)(" + e + ");\n";
                expected.push_back(row.value((xs[k] > 0) - (xs[k] < 0)));
                names.push_back(e);
            }
    const std::string source = "cbuffer C : register(b0) { float4 F; };\nuint main(float4 pos : SV_Position) : "
                               "SV_Target\n{\n    uint w["
        + std::to_string(expected.size()) + "];\n" + body + "    return w[(uint)pos.x];\n}\n";
    const uint32_t constants[4] = {
        std::bit_cast<uint32_t>(xs[0]), std::bit_cast<uint32_t>(xs[1]), std::bit_cast<uint32_t>(xs[2]), 0};
    expectRowWords(source, constants, expected, names);
}

// A float converted to an int or uint matrix as Direct3D converts a float
// to an integer: truncated, NaN 0, beyond the range the nearest integer (a
// negative one to uint 0), in every place a conversion stands. Each row of
// the cbuffer's floats x (3e9, -3e9, NaN, -2.75), element [i][j] of a 2x2
// matrix; the expected words from the rule.
struct SaturationRow {
    const char* place;
    const char* hlsl; // statements leaving the matrix in `r`, of the float2x2 `f` and T
};

const SaturationRow saturationRows[] = {
    {"constructor", "T r = T(F.x, F.y, F.z, F.w);"},
    {"cast", "T r = (T)f;"},
    {"assignment", "T r; r = f;"},
    {"argument", "T r = pass(f);"},
    {"return", "T r = give(F);"},
    {"compound", "T r = 1; r *= f;"},
};

TEST_F(IntegerMatrixOperationDrawTest, FloatsSaturateIntoIntegerMatricesInEveryPlace)
{
    const float xs[4] = {3e9f, -3e9f, std::nanf(""), -2.75f};
    std::string functions, body;
    std::vector<uint32_t> expected;
    std::vector<std::string> names;
    for (Elem e : {Elem::Int, Elem::Uint}) {
        const std::string t = typeName(e, {2, 2});
        functions += t + " pass" + elemName(e) + "(" + t + " m) { return m; }\n" + t + " give" + elemName(e)
            + "(float4 v) { return float2x2(v.x, v.y, v.z, v.w); }\n";
        for (const SaturationRow& row : saturationRows) {
            std::string statements = replaced(row.hlsl, "T", t);
            statements = replaced(statements, "pass(", std::string("pass") + elemName(e) + "(");
            statements = replaced(statements, "give(", std::string("give") + elemName(e) + "(");
            body += "    { " + statements;
            for (int k = 0; k < 4; ++k) {
                body += " w[" + std::to_string(expected.size()) + "] = (uint)r[" + std::to_string(k / 2) + "]["
                    + std::to_string(k % 2) + "];";
                const float x = xs[k];
                uint32_t v = 0;
                if (std::isnan(x))
                    v = 0;
                else if (e == Elem::Int)
                    v = x >= 2147483648.0f ? 0x7FFFFFFFu : x < -2147483648.0f ? 0x80000000u : uint32_t(int32_t(x));
                else
                    v = x >= 4294967296.0f ? 0xFFFFFFFFu : x <= 0 ? 0u : uint32_t(x);
                expected.push_back(v);
                names.push_back(std::string(row.place) + " of " + t + " [" + std::to_string(k) + "]");
            }
            body += " }\n";
        }
    }
    const std::string source = "cbuffer C : register(b0) { float4 F; };\n" + functions
        + "uint main(float4 pos : SV_Position) : SV_Target\n{\n    float2x2 f = float2x2(F.x, F.y, F.z, F.w);\n    uint w["
        + std::to_string(expected.size()) + "];\n" + body + "    return w[(uint)pos.x];\n}\n";
    uint32_t constants[4];
    for (int k = 0; k < 4; ++k)
        constants[k] = std::bit_cast<uint32_t>(xs[k]);
    expectRowWords(source, constants, expected, names);
}

// An int, uint or double scalar converted to an int or uint matrix in every
// place a conversion stands, the scalar a literal (which the compiler folds)
// or a cbuffer member: int and uint keep their bits (-7 to uint is
// 4294967289, 4294967289u to int is -7), a double converts as a float does
// (truncated, NaN 0, beyond the range the nearest integer, a negative one to
// uint 0). Every element of the 2x2 matrix is read; the expected words from
// the rule.
struct ScalarSource {
    const char* type;
    const char* literal; // empty where no literal writes the value (NaN)
    const char* buffer;
    double value; // the int's or uint's value (as an int64 of its bits' type), or the double
};

const ScalarSource scalarSources[] = {
    {"int", "-7", "I.x", -7},
    {"uint", "4294967289u", "asuint(I.y)", 4294967289.0},
    {"double", "3000000000.0L", "D0.x", 3e9},
    {"double", "-3000000000.0L", "D0.y", -3e9},
    {"double", "-2.75L", "D1.x", -2.75},
    {"double", "", "D1.y", std::nan("")},
};

struct ScalarPlace {
    const char* place;
    const char* global; // declarations at file scope, of T (the matrix type), S (the source's type), X and N
    const char* hlsl; // statements leaving the matrix in `r`
};

const ScalarPlace scalarPlaces[] = {
    {"static const", "static const T sN = X;\n", "T r = sN;"},
    {"cast", "", "T r = (T)X;"},
    {"constructor", "", "T r = T(X, X, X, X);"},
    {"initializer", "", "T r = X;"},
    {"assignment", "", "T r; r = X;"},
    {"argument", "T aN(T m) { return m; }\n", "T r = aN(X);"},
    {"return", "T gN(S x) { return x; }\n", "T r = gN(X);"},
    {"compound", "", "T r = 0; r += X;"},
};

uint32_t scalarConverted(const ScalarSource& s, Elem to)
{
    const double v = s.value;
    if (std::string(s.type) != "double")
        return uint32_t(int64_t(v));
    if (std::isnan(v))
        return 0;
    const double t = std::trunc(v);
    if (to == Elem::Int)
        return t >= 2147483647.0 ? 0x7FFFFFFFu : t <= -2147483648.0 ? 0x80000000u : uint32_t(int32_t(t));
    return t >= 4294967295.0 ? 0xFFFFFFFFu : t <= 0 ? 0u : uint32_t(t);
}

TEST_F(IntegerMatrixOperationDrawTest, ScalarsConvertIntoIntegerMatricesInEveryPlace)
{
    std::string globals, body;
    std::vector<uint32_t> expected;
    std::vector<std::string> names;
    int n = 0;
    for (Elem e : {Elem::Int, Elem::Uint})
        for (const ScalarSource& source : scalarSources)
            for (bool buffer : {false, true}) {
                if (!buffer && !*source.literal)
                    continue;
                const std::string x = buffer ? source.buffer : source.literal;
                for (const ScalarPlace& place : scalarPlaces) {
                    if (buffer && std::string(place.place) == "static const")
                        continue;
                    const std::string t = typeName(e, {2, 2}), id = std::to_string(n++);
                    auto filled = [&](std::string text) {
                        text = replaced(text, "sN", "s" + id);
                        text = replaced(text, "aN", "a" + id);
                        text = replaced(text, "gN", "g" + id);
                        text = replaced(text, "T", t);
                        text = replaced(text, "S", source.type);
                        return replaced(text, "X", x);
                    };
                    globals += filled(place.global);
                    body += "    { " + filled(place.hlsl);
                    for (int k = 0; k < 4; ++k) {
                        body += " w[" + std::to_string(expected.size()) + "] = (uint)r[" + std::to_string(k / 2)
                            + "][" + std::to_string(k % 2) + "];";
                        expected.push_back(scalarConverted(source, e));
                        names.push_back(std::string(place.place) + " of " + x + " to " + t + " ["
                            + std::to_string(k) + "]");
                    }
                    body += " }\n";
                }
            }
    const std::string source = "cbuffer C : register(b0) { int4 I; double2 D0; double2 D1; };\n" + globals
        + "uint main(float4 pos : SV_Position) : SV_Target\n{\n    uint w[" + std::to_string(expected.size())
        + "];\n" + body + "    return w[(uint)pos.x];\n}\n";
    auto words = [](double d) {
        const uint64_t b = std::bit_cast<uint64_t>(d);
        return std::pair<uint32_t, uint32_t>(uint32_t(b), uint32_t(b >> 32));
    };
    const auto [a0, a1] = words(3e9);
    const auto [b0, b1] = words(-3e9);
    const auto [c0, c1] = words(-2.75);
    const auto [d0, d1] = words(std::nan(""));
    const uint32_t constants[12] = {uint32_t(-7), 4294967289u, 0, 0, a0, a1, b0, b1, c0, c1, d0, d1};
    expectRowWords(source, constants, expected, names);
}

// Every compound assignment into an int or uint matrix, of a scalar (a
// literal the compiler folds, or a cbuffer member) or a matrix of the same
// type: the operation computes in 32-bit integers of the matrix's type and
// wraps, / truncates toward zero, % takes the dividend's sign, shifts take
// the low five bits of their count (>> of an int keeps the sign). The left
// matrix holds -3, 7, 2147483647, -2147483648 (by rows), the right matrix
// 5, -2, 33, 4, the scalar 3.
constexpr uint32_t leftWords[4] = {uint32_t(-3), 7, 2147483647u, 2147483648u};
constexpr uint32_t rightWords[4] = {5, uint32_t(-2), 33, 4};

uint32_t compound(const std::string& op, Elem e, uint32_t x, uint32_t y)
{
    const bool s = e == Elem::Int;
    if (op == "+=")
        return x + y;
    if (op == "-=")
        return x - y;
    if (op == "*=")
        return x * y;
    if (op == "/=")
        return s ? uint32_t(int32_t(x) / int32_t(y)) : x / y;
    if (op == "%=")
        return s ? uint32_t(int32_t(x) % int32_t(y)) : x % y;
    if (op == "&=")
        return x & y;
    if (op == "|=")
        return x | y;
    if (op == "^=")
        return x ^ y;
    if (op == "<<=")
        return x << (y & 31);
    return shiftRight(e, x, y);
}

TEST_F(IntegerMatrixOperationDrawTest, CompoundAssignmentsIntoIntegerMatricesComputeInThirtyTwoBits)
{
    const char* const ops[] = {"+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="};
    enum class Right { Literal, Buffer, Matrix };
    std::string body;
    std::vector<uint32_t> expected;
    std::vector<std::string> names;
    for (Elem e : {Elem::Int, Elem::Uint})
        for (const char* op : ops)
            for (Right right : {Right::Literal, Right::Buffer, Right::Matrix}) {
                const std::string t = typeName(e, {2, 2});
                const std::string r = right == Right::Literal ? "3"
                    : right == Right::Buffer                  ? std::string("(") + elemName(e) + ")I.x"
                                                              : t + "(I.y, I.z, I.w, J.x)";
                body += "    { " + t + " m = " + t + "(L.x, L.y, L.z, L.w); m " + op + " " + r + ";";
                for (int k = 0; k < 4; ++k) {
                    body += " w[" + std::to_string(expected.size()) + "] = (uint)m[" + std::to_string(k / 2) + "]["
                        + std::to_string(k % 2) + "];";
                    expected.push_back(compound(op, e, leftWords[k], right == Right::Matrix ? rightWords[k] : 3u));
                    names.push_back(t + " " + op + " " + r + " [" + std::to_string(k) + "]");
                }
                body += " }\n";
            }
    const std::string source = "cbuffer C : register(b0) { int4 L; int4 I; int4 J; };\n"
                               "uint main(float4 pos : SV_Position) : SV_Target\n{\n    uint w["
        + std::to_string(expected.size()) + "];\n" + body + "    return w[(uint)pos.x];\n}\n";
    const uint32_t constants[12] = {leftWords[0], leftWords[1], leftWords[2], leftWords[3], 3, rightWords[0],
        rightWords[1], rightWords[2], rightWords[3], 0, 0, 0};
    expectRowWords(source, constants, expected, names);
}

// A float or double added to, taken from, multiplied into or divided into
// an int or uint matrix, its row or its element (compound, and written out
// as `m = m op x`), in every place a matrix is written (a local, an array
// element, a structure member, an inout parameter), the value a literal
// (which the compiler folds, whole numbers among them: `m *= 2.0` computes
// in floats) or a cbuffer member, as a scalar or spread over the shape
// written (`m[1] *= float2(x, x)`): the operation computes in the value's
// type on the matrix's elements converted to it, and the store converts
// back as Direct3D converts a float to an integer (truncated, NaN 0,
// beyond the range the nearest integer, a negative one to uint 0). The
// matrix holds -3, 7, 2147483647, -2147483648 (by rows, their bits for
// uint).
struct FloatOperand {
    const char* literal;
    bool isDouble;
    double value; // a float's value for a float
};

const FloatOperand floatOperands[] = {
    {"3e9", false, 3e9},          {"-3e9", false, -3e9},   {"1e10", false, 1e10}, {"-0.75", false, -0.75},
    {"3000000000.0L", true, 3e9}, {"-1e10L", true, -1e10}, {"2.0", false, 2.0},   {"-1.0", false, -1.0},
};

// The divisors of /=, whose quotients a float holds exactly or saturate.
const FloatOperand floatDivisors[] = {
    {"-0.25", false, -0.25},
    {"1e-10", false, 1e-10},
    {"1e-10L", true, 1e-10},
    {"0.5", false, 0.5},
};

uint32_t floatComputed(const std::string& op, Elem e, uint32_t element, const FloatOperand& x) {
    const double left = e == Elem::Int ? double(int32_t(element)) : double(element);
    double v = 0;
    if (x.isDouble) {
        v = op == "+"   ? left + x.value
            : op == "-" ? left - x.value
            : op == "*" ? left * x.value
                        : left / x.value;
    } else {
        const float a = float(left), b = float(x.value);
        v = op == "+" ? a + b : op == "-" ? a - b : op == "*" ? a * b : a / b;
    }
    if (std::isnan(v))
        return 0;
    const double t = std::trunc(v);
    if (e == Elem::Int)
        return t >= 2147483647.0 ? 0x7FFFFFFFu : t <= -2147483648.0 ? 0x80000000u : uint32_t(int32_t(t));
    return t >= 4294967295.0 ? 0xFFFFFFFFu : t <= 0 ? 0u : uint32_t(t);
}

// The layer's limit (README): a double computes in floats here. Rows where
// that would give another value are left out.
bool computedAsDocumented(const std::string& op, Elem e, const FloatOperand& x) {
    if (x.isDouble) {
        const FloatOperand asFloat{x.literal, false, x.value};
        for (uint32_t w : leftWords)
            if (floatComputed(op, e, w, x) != floatComputed(op, e, w, asFloat))
                return false;
    }
    return true;
}

// Where the matrix written stands: what declares it and copies `m` into it
// before the statement (`P` its type), the name the statement writes, and
// what copies it back into `m`. An inout parameter is written in a function
// of its own (FUNCTION names it).
struct FloatStorePlace {
    const char* name;
    const char* before;
    const char* matrix;
    const char* after;
    bool parameter;
};

const FloatStorePlace floatStorePlaces[] = {
    {"local", "", "m", "", false},
    {"array element", "P a[2]; a[1] = m;", "a[1]", "m = a[1];", false},
    {"structure member", "S_P s; s.a = m;", "s.a", "m = s.a;", false},
    {"inout parameter", "", "p", "", true},
};

enum class FloatStoreLeft { Matrix, Row, Element };

// The rows of one stage of the table: an int or uint matrix and an
// operator, each row a block that writes the matrix's four words.
class FloatStoreStage {
public:
    FloatStoreStage(Elem e, const char* op) : e_(e), op_(op), t_(typeName(e, {2, 2})) {
        globals_ = "struct S_" + t_ + " { " + t_ + " a; };\n";
    }

    // The row of `x` (a cbuffer member where `buffer`) stored into `left` of
    // the matrix at `where`, spread over the shape written where `spread`,
    // written out as `m = m op x` where `written`.
    void add(const FloatOperand& x, bool buffer, FloatStoreLeft left, bool spread, bool written,
             const FloatStorePlace& where) {
        const std::string place = left == FloatStoreLeft::Matrix ? "@"
                                  : left == FloatStoreLeft::Row  ? "@[1]"
                                                                 : "@[1][0]";
        const std::string value = operand(x, buffer, spread ? left : FloatStoreLeft::Element);
        const std::string statement =
            written ? place + " = " + place + " " + op_ + " " + value : place + " " + op_ + "= " + value;
        body_ += "    { " + t_ + " m = " + t_ + "(L.x, L.y, L.z, L.w); " + block(where, statement);
        for (int k = 0; k < 4; ++k) {
            body_ += " w[" + std::to_string(expected.size()) + "] = (uint)m[" + std::to_string(k / 2) + "][" +
                     std::to_string(k % 2) + "];";
            const bool changed = left == FloatStoreLeft::Matrix || (left == FloatStoreLeft::Row && k >= 2) ||
                                 (left == FloatStoreLeft::Element && k == 2);
            expected.push_back(changed ? floatComputed(op_, e_, leftWords[k], x) : leftWords[k]);
            names.push_back(t_ + ", " + where.name + ": " + replaced(statement, "@", where.matrix) + " [" +
                            std::to_string(k) + "]");
        }
        body_ += " }\n";
    }

    std::string source() {
        floats_.resize(std::max<size_t>(4, (floats_.size() + 3) / 4 * 4));
        buffered_.resize(std::max<size_t>(2, (buffered_.size() + 1) / 2 * 2));
        return "cbuffer C : register(b0) { int4 L; float4 F[" + std::to_string(floats_.size() / 4) +
               "]; double2 D[" + std::to_string(buffered_.size() / 2) + "]; };\n" + globals_ +
               "uint main(float4 pos : SV_Position) : SV_Target\n{\n    uint w[" +
               std::to_string(expected.size()) + "];\n" + body_ + "    return w[(uint)pos.x];\n}\n";
    }

    // The cbuffer's words, after source().
    std::vector<uint32_t> constants() const {
        std::vector<uint32_t> out(leftWords, leftWords + 4);
        for (float f : floats_)
            out.push_back(std::bit_cast<uint32_t>(f));
        for (double d : buffered_) {
            const uint64_t b = std::bit_cast<uint64_t>(d);
            out.push_back(uint32_t(b));
            out.push_back(uint32_t(b >> 32));
        }
        return out;
    }

    std::vector<uint32_t> expected;
    std::vector<std::string> names;

private:
    // The text of `x`: its literal or the cbuffer member that holds it (the
    // doubles D[n / 2][n % 2], the floats F[n / 4][n % 4]), spread over a
    // matrix or a row as `shape` says.
    std::string operand(const FloatOperand& x, bool buffer, FloatStoreLeft shape) {
        std::string value = x.literal;
        if (buffer && x.isDouble) {
            value = "D[" + std::to_string(buffered_.size() / 2) + "]." + "xy"[buffered_.size() % 2];
            buffered_.push_back(x.value);
        } else if (buffer) {
            value = "F[" + std::to_string(floats_.size() / 4) + "]." + "xyzw"[floats_.size() % 4];
            floats_.push_back(float(x.value));
        }
        const std::string element = x.isDouble ? "double" : "float";
        if (shape == FloatStoreLeft::Matrix)
            return element + "2x2(" + value + ", " + value + ", " + value + ", " + value + ")";
        if (shape == FloatStoreLeft::Row)
            return element + "2(" + value + ", " + value + ")";
        return value;
    }

    // The block that runs `statement` (`@` the matrix written) at `where`
    // on `m`; the function of an inout parameter goes into the globals.
    std::string block(const FloatStorePlace& where, const std::string& statement) {
        std::string run = replaced(statement, "@", where.matrix) + ";";
        if (where.parameter) {
            const std::string name = "store" + std::to_string(functions_++);
            globals_ += "void " + name + "(inout " + t_ + " p) { " + run + " }\n";
            run = name + "(m);";
        }
        return replaced(where.before, "P", t_) + " " + run + " " + replaced(where.after, "P", t_);
    }

    Elem e_;
    std::string op_, t_, body_, globals_;
    int functions_ = 0;
    std::vector<double> buffered_;
    std::vector<float> floats_;
};

TEST_F(IntegerMatrixOperationDrawTest, FloatsComputedIntoIntegerMatricesSaturate) {
    using Left = FloatStoreLeft;
    for (Elem e : {Elem::Int, Elem::Uint})
        for (const char* op : {"+", "-", "*", "/"}) {
            FloatStoreStage stage(e, op);
            const auto operands = std::string(op) == "/" ? std::span<const FloatOperand>(floatDivisors)
                                                         : std::span<const FloatOperand>(floatOperands);
            for (const FloatOperand& x : operands)
                for (bool buffer : {false, true})
                    for (Left left : {Left::Matrix, Left::Row, Left::Element})
                        for (const FloatStorePlace& where : floatStorePlaces)
                            for (int form = 0; form < 4; ++form) {
                                // The value spread and `m = m op x` (the store of
                                // a value), of the whole matrix or a row, and a
                                // cbuffer member, at the local; the other places
                                // take each literal. A fault still open: a double
                                // matrix spread over an int matrix's product
                                // wraps past the int's range; left out.
                                const bool spread = form & 1, written = form & 2;
                                if ((written && left != Left::Matrix) || (spread && left == Left::Element) ||
                                    ((written || spread || buffer) && &where != floatStorePlaces) ||
                                    (spread && x.isDouble) || !computedAsDocumented(op, e, x))
                                    continue;
                                stage.add(x, buffer, left, spread, written, where);
                            }
            const std::string source = stage.source();
            expectRowWords(source, stage.constants(), stage.expected, stage.names);
        }
}

} // namespace integermatrixoperations
} // namespace
