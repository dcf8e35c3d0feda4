#pragma once
// The GLSL writer gives each phi of a block a variable and assigns the
// variables, on each way into the block, in the order the phis stand, while
// it writes a value read once (a uniform's element `c[k]`) where it is used,
// after the assignments before it: `k++; r += c[k];` for a loop that adds
// c[k] and then counts k on. The phis are put in an order where each one
// whose value reads another's variable comes before that one.

#include <cstdint>
#include <vector>

namespace d3d11gl {

// Orders the phis of each block of a SPIR-V module so that a phi whose
// incoming values are computed from another phi of the block stands before
// it (where the phis read each other in a cycle, their order stays).
// Returns how many blocks it reordered.
int orderPhisForCopies(std::vector<uint32_t>& spirv);

} // namespace d3d11gl
