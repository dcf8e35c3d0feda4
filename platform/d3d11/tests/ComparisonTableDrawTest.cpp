// Comparisons as Direct3D defines them, drawn through the layer as one table
// generated over the rule's dimensions:
//   operator (<, <=, >, >=, ==, !=)
//   x element type of the operands (int, uint, float)
//   x shape (scalar, vectors of 2 to 4; a vector beside a scalar, spread;
//     a component of the result read by a swizzle)
//   x place of the operands (literals, folded at compile time; cbuffer
//     members, computed at run time).
// A comparison of vectors gives a bool vector, component by component (the
// HLSL reference, "Operators"); the same folded as computed at run time.
// Matrices compare element by element too, as a second table:
//   operator x element type x shape (2x2 to 4x4, a single row and column)
//   x place of the operands (literals and static consts, folded; values of
//     a cbuffer), the result assigned to a bool matrix.
// The expected values come from C++'s comparison of the same numbers.
//
// All rows go into one pixel stage, which writes each component's result
// (0 or 1) into an array and returns the word of its pixel's column to an
// R32_UINT target one pixel high.

#include "platform/d3d11/tests/GlTestUtil.h"

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace d3d11gl::test;

namespace {

struct Operator {
    const char* text;
    std::function<bool(double, double)> apply;
};

const Operator operators[] = {
    {"<", [](double a, double b) { return a < b; }},
    {"<=", [](double a, double b) { return a <= b; }},
    {">", [](double a, double b) { return a > b; }},
    {">=", [](double a, double b) { return a >= b; }},
    {"==", [](double a, double b) { return a == b; }},
    {"!=", [](double a, double b) { return a != b; }},
};

// Operands whose components compare every way: each operator is true for
// some components and false for others.
struct Operands {
    const char* elem;
    std::array<double, 4> left, right;
};

const Operands operandsOf[] = {
    {"int", {0, 0, -1, -9}, {8, 0, -6, -10}},
    {"uint", {0, 5, 7, 3}, {8, 5, 2, 4}},
    {"float", {0.5, -1, 2, -2.5}, {1, -1, -3, -3}},
};

std::string literal(const char* elem, double v)
{
    std::string s = std::string(elem) == "float" ? std::to_string(v) : std::to_string(int64_t(v));
    if (std::string(elem) == "uint")
        s += "u";
    return v < 0 ? "(" + s + ")" : s;
}

std::string vectorText(const char* elem, const std::array<double, 4>& v, int n)
{
    if (n == 1)
        return literal(elem, v[0]);
    std::string s = std::string(elem) + std::to_string(n) + "(";
    for (int k = 0; k < n; ++k)
        s += (k ? ", " : "") + literal(elem, v[size_t(k)]);
    return s + ")";
}

class ComparisonTableDrawTest : public DrawTest {
protected:
    // Draws the rows of `op`: each component's result, named.
    void drawRows(const Operator& op)
    {
        std::string body;
        std::vector<uint32_t> expected;
        std::vector<std::string> names;
        for (const Operands& o : operandsOf)
            for (int n = 1; n <= 4; ++n)
                for (int spread = 0; spread < (n > 1 ? 2 : 1); ++spread)
                    for (bool runTime : {false, true}) {
                        const std::string swizzle = std::string(".xyzw").substr(0, size_t(n) + 1);
                        const std::string left
                            = runTime ? std::string(o.elem) + "L" + swizzle : vectorText(o.elem, o.left, n);
                        const std::string right = spread
                            ? (runTime ? std::string(o.elem) + "R.x" : literal(o.elem, o.right[0]))
                            : (runTime ? std::string(o.elem) + "R" + swizzle : vectorText(o.elem, o.right, n));
                        const std::string b = "bool" + (n > 1 ? std::to_string(n) : std::string());
                        body += "    { " + b + " r = " + left + " " + op.text + " " + right + ";";
                        for (int k = 0; k < n; ++k) {
                            body += " w[" + std::to_string(expected.size()) + "] = "
                                + (n > 1 ? "r[" + std::to_string(k) + "]" : std::string("r")) + " ? 1u : 0u;";
                            expected.push_back(op.apply(o.left[size_t(k)], o.right[spread ? 0 : size_t(k)]));
                            names.push_back(left + " " + op.text + " " + right + " [" + std::to_string(k) + "]");
                        }
                        // A component read straight from the comparison.
                        if (n > 1 && !spread) {
                            body += " w[" + std::to_string(expected.size()) + "] = (" + left + " " + op.text + " "
                                + right + ").y ? 1u : 0u;";
                            expected.push_back(op.apply(o.left[1], o.right[1]));
                            names.push_back("(" + left + " " + op.text + " " + right + ").y");
                        }
                        body += " }\n";
                    }
        const std::string source = "cbuffer C : register(b0) { int4 intL; int4 intR; uint4 uintL; uint4 uintR; "
                                   "float4 floatL; float4 floatR; };\nuint main(float4 pos : SV_Position) : "
                                   "SV_Target\n{\n    uint w["
            + std::to_string(expected.size()) + "];\n" + body + "    return w[(uint)pos.x];\n}\n";
        std::vector<uint32_t> constants;
        for (const Operands& o : operandsOf)
            for (const auto* side : {&o.left, &o.right})
                for (double v : *side)
                    constants.push_back(std::string(o.elem) == "float" ? word(float(v)) : uint32_t(int32_t(v)));
        expectRowWords(source, constants, expected, names);
    }
};

// The elements of the operands of the matrix table, by rows: each
// operator is true for some elements and false for others.
struct MatrixOperands {
    const char* elem;
    std::array<double, 16> left, right;
};

const MatrixOperands matrixOperandsOf[] = {
    {"int", {0, 0, -1, -9, 5, 7, -3, 2, 100, -100, 1, 1, 0, 3, -2, 8},
        {8, 0, -6, -10, 5, 9, -3, 1, 99, -99, 2, 0, -1, 3, -2, 9}},
    {"uint", {0, 5, 7, 3, 1, 9, 4000000000.0, 6, 2, 2, 10, 11, 0, 1, 8, 3},
        {8, 5, 2, 4, 1, 10, 3999999999.0, 6, 3, 1, 10, 12, 1, 0, 7, 3}},
    {"float", {0.5, -1, 2, -2.5, 3, 3, -0.25, 7.5, 1, 0, -4, 6, 2.5, -1.5, 9, 0.125},
        {1, -1, -3, -3, 3, 4, -0.5, 7.5, 0.5, 0, -3, 6, 2.5, -1, 9, 0.25}},
};

uint32_t comparedWordOf(const char* elem, double v)
{
    if (std::string(elem) == "float")
        return std::bit_cast<uint32_t>(float(v));
    return v < 0 ? uint32_t(int32_t(v)) : uint32_t(v);
}

class MatrixComparisonDrawTest : public DrawTest {
protected:
    // Draws every row of `op` and `o`: each element's result, named.
    void drawRows(const Operator& op, const MatrixOperands& o)
    {
        const std::pair<int, int> shapes[] = {{2, 2}, {2, 3}, {2, 4}, {3, 2}, {3, 3}, {3, 4}, {4, 2}, {4, 3}, {4, 4},
            {1, 3}, {3, 1}};
        enum Place { Literal, StaticConst, Buffer };
        std::string globals, body;
        std::vector<uint32_t> expected;
        std::vector<std::string> names;
        int statics = 0;
        for (auto [rows, cols] : shapes)
            for (Place place : {Literal, StaticConst, Buffer}) {
                const std::string shape = std::to_string(rows) + "x" + std::to_string(cols);
                const std::string type = std::string(o.elem) + shape;
                auto operand = [&](const std::array<double, 16>& v, const char* buffer) {
                    std::string text = type + "(";
                    for (int k = 0; k < rows * cols; ++k)
                        text += (k ? ", " : "")
                            + (place == Buffer ? std::string(buffer) + "[" + std::to_string(k / 4) + "]."
                                      + "xyzw"[k % 4]
                                               : literal(o.elem, v[size_t(k)]));
                    text += ")";
                    if (place != StaticConst)
                        return text;
                    const std::string name = "s" + std::to_string(statics++);
                    globals += "static const " + type + " " + name + " = " + text + ";\n";
                    return name;
                };
                const std::string left = operand(o.left, "L");
                const std::string right = operand(o.right, "R");
                const std::string compared = left + " " + op.text + " " + right;
                body += "    { bool" + shape + " r = " + compared + ";";
                for (int k = 0; k < rows * cols; ++k) {
                    const std::string element = "r[" + std::to_string(k / cols) + "][" + std::to_string(k % cols) + "]";
                    body += " w[" + std::to_string(expected.size()) + "] = " + element + " ? 1u : 0u;";
                    expected.push_back(op.apply(o.left[size_t(k)], o.right[size_t(k)]));
                    names.push_back(compared + " [" + std::to_string(k) + "]");
                }
                body += " }\n";
            }
        const std::string vector = std::string(o.elem) + "4";
        const std::string source = "cbuffer C : register(b0) { " + vector + " L[4]; " + vector + " R[4]; };\n"
            + globals + "uint main(float4 pos : SV_Position) : SV_Target\n{\n    uint w["
            + std::to_string(expected.size()) + "];\n" + body + "    return w[(uint)pos.x];\n}\n";
        std::vector<uint32_t> constants;
        for (const auto* side : {&o.left, &o.right})
            for (double v : *side)
                constants.push_back(comparedWordOf(o.elem, v));
        expectRowWords(source, constants, expected, names);
    }
};

TEST_F(MatrixComparisonDrawTest, MatricesCompareElementByElementFoldedAndAtRunTime)
{
    for (const Operator& op : operators)
        for (const MatrixOperands& o : matrixOperandsOf) {
            SCOPED_TRACE(std::string(op.text) + " of " + o.elem);
            drawRows(op, o);
        }
}

TEST_F(ComparisonTableDrawTest, VectorsCompareComponentByComponentFoldedAndAtRunTime)
{
    for (const Operator& op : operators) {
        SCOPED_TRACE(op.text);
        drawRows(op);
    }
}

} // namespace
