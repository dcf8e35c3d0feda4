#pragma once
// A scalar cast or constructed to a matrix (`(float2x2)7`, `(int2x2)u.x`,
// `float3x3(b)`) is spread over every element, converted to the matrix's
// element type. glslang 12's HLSL front end spreads the scalar as it is,
// of its own type: a constant of another type is folded into the matrix
// with the bits of its own type (7 read as a float is 0, an int read as a
// double a denormal), and a value that is not constant gives a constructor
// SPIR-V refuses. This step gives each such element its conversion, as
// for every other constructor argument.
// Internal to the compiler helper.

#include <glslang/Include/intermediate.h>

namespace d3d11gl {

// Converts, in `tree`, the scalar arguments of matrix constructors to the
// matrix's element type, and the elements of constants folded from them
// to the constant's type (by Direct3D's rules: a float to an integer
// truncates toward zero and saturates, NaN is 0, a negative to uint is 0;
// to bool is != 0).
void convertSpreadScalars(glslang::TIntermediate& tree);

// glslang's operator converting a scalar of `from` to `to` (int, uint,
// float, double or bool); EOpNull where none is needed or known.
glslang::TOperator scalarConversion(glslang::TBasicType from, glslang::TBasicType to);

} // namespace d3d11gl
