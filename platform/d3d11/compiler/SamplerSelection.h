#pragma once
// Each texture function of an element of an array of textures (with their
// samplers) chosen at run time becomes a choice among the same function of
// each element by a constant index: `texture(t[i], uv)` becomes
// `(i == 0 ? texture(t[0], uv) : i == 1 ? texture(t[1], uv) : texture(t[2], uv))`.
// The code generator of Mesa's software rasteriser (with LLVM 15) crashes
// building some shaders that index such arrays in loops (shadow maps of
// several lights), where a constant index builds. Direct3D leaves an index
// past the array undefined; here it reads the last element.
// Internal to the compiler helper.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace d3d11gl {

// `glsl` (SPIRV-Cross's output) with the elements of each array
// (its GLSL name and length) that a texture function takes by an index that
// is not a literal chosen as above. Arrays longer than `longest` are left.
std::string withConstantSamplerIndices(
    const std::string& glsl, const std::vector<std::pair<std::string, uint32_t>>& arrays, uint32_t longest = 16);

} // namespace d3d11gl
