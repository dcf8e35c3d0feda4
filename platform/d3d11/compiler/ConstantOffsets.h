#pragma once
// GLSL takes the texel offset of a sample or a fetch only as a constant
// expression; HLSL code computes it from a loop counter too, and Direct3D's
// compiler then unrolls the loop. This marks such loops in a legalized
// SPIR-V module for unrolling, which the legalization passes then do.

#include <cstdint>
#include <optional>
#include <vector>

namespace d3d11gl {

// Asks for unrolling of every loop around a sample or fetch whose offset is
// not a constant, or around an index that is no constant into an array of
// samplers or a local (parameter, copy) of objects, and that is not asked to
// unroll yet; returns how many loops it asked.
int markLoopsOfVariableOffsets(std::vector<uint32_t>& spirv);

// Gives every sample or fetch whose offset is no constant in the module but
// whose components all come from constants, through vectors built and
// swizzled (`int4 a = {1, 2, i, i}; ... a.xy`), the constant offset they
// make, as Direct3D's compiler folds them; returns how many offsets of
// samples and fetches are left that are no constants.
int foldComposedOffsets(std::vector<uint32_t>& spirv);

// Direct3D encodes the texel offset of a sample or a fetch (`Load`) in the
// instruction, each component from -8 to 7, and its compiler refuses a
// constant offset outside that range (a gather's offset is a register's,
// which any value fits). The first such component of the module (legalized:
// unrolled loops give their counters as constants), or none.
std::optional<int32_t> offsetOutOfRange(const std::vector<uint32_t>& spirv);

// Whether an access of the module (legalized: inlined, folded, its dead
// branches gone) indexes an array with a constant past its end. Direct3D's
// compiler refuses such an index only in code it keeps: one in a branch it
// removes as dead compiles.
bool constantIndexOutOfRange(const std::vector<uint32_t>& spirv);

} // namespace d3d11gl
