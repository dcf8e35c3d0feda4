#pragma once
// glslang 12 translates HLSL's mad to GLSL.std.450's Fma whatever its type,
// and Fma takes only floats: mad of integers fails validation. A program
// without a mad of its own has it replaced by a * b + c before the parse;
// one that defines its own overloads calls the intrinsic for the other
// types, and this pass computes those of integers as a multiplication and
// an addition.

#include <cstdint>
#include <vector>

namespace d3d11gl {

// Turns each Fma of an integer scalar or vector into OpIMul and OpIAdd.
void useIntegerMultiplyAdd(std::vector<uint32_t>& spirv);

} // namespace d3d11gl
