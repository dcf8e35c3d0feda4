#pragma once
// HLSL's all() and any() take a scalar as well as a vector; glslang 12
// translates both to SPIR-V's OpAll / OpAny, which take only a vector of
// bool, and validation then refuses the module. Of a scalar, each is the
// scalar's own truth.

#include <cstdint>
#include <vector>

namespace d3d11gl {

// Turns each OpAll and OpAny of a scalar bool into a copy of that scalar.
void useScalarAllAndAny(std::vector<uint32_t>& spirv);

} // namespace d3d11gl
