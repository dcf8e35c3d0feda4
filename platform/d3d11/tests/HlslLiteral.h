#pragma once
// The HLSL text of a scalar test value as a literal of its own type, for the
// table tests that write their values into programs: a float with the 9
// significant digits that give its value back (17 for a double), always with
// a point or an exponent and its type's suffix; int's most negative value as
// an expression (2147483648 alone is no int); negative values in parentheses,
// so that a literal stands wherever an operand does (after a cast, beside a
// minus). Infinities and NaN have no literal: their text here only names them.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace d3d11gl::test {

inline std::string boolLiteral(bool v) { return v ? "true" : "false"; }

inline std::string intLiteral(int32_t v)
{
    if (v == INT32_MIN)
        return "(-2147483647 - 1)";
    return v < 0 ? "(" + std::to_string(v) + ")" : std::to_string(v);
}

inline std::string uintLiteral(uint32_t v) { return std::to_string(v) + "u"; }

enum class FloatLiteral { Float, Half, Double };

// `v` is already a value of the type (a float's value for Float and Half).
inline std::string floatLiteral(double v, FloatLiteral type = FloatLiteral::Float)
{
    char text[64];
    std::snprintf(text, sizeof text, type == FloatLiteral::Double ? "%.17g" : "%.9g", v);
    std::string s = text;
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    s += type == FloatLiteral::Half ? "h" : type == FloatLiteral::Double ? "L" : "";
    return std::signbit(v) ? "(" + s + ")" : s;
}

// The scalar types of the table tests' values (half is a float of 32 bits
// in Shader Model 4 and 5: no minimum precision).
enum class ScalarType { Bool, Int, Uint, Float, Half, Double };

// The literal of a value of `type`: `i` holds a bool's, an int's or a
// uint's value, `f` a float's (already rounded to a float for half), a
// half's or a double's.
inline std::string scalarLiteral(ScalarType type, int64_t i, double f)
{
    switch (type) {
    case ScalarType::Bool: return boolLiteral(i != 0);
    case ScalarType::Int: return intLiteral(int32_t(i));
    case ScalarType::Uint: return uintLiteral(uint32_t(i));
    case ScalarType::Float: return floatLiteral(f);
    case ScalarType::Half: return floatLiteral(f, FloatLiteral::Half);
    case ScalarType::Double: return floatLiteral(f, FloatLiteral::Double);
    }
    return "";
}

} // namespace d3d11gl::test
