#pragma once
// Direct3D's compiler resolves every texture, buffer and sampler a program
// reads to one of the program's resources: after inlining, unrolling and
// constant folding, each object that went through a local, a parameter, a
// structure member or an array element names a fixed resource. The OpenGL
// side takes only plain uniforms: no local of an object type, and no array
// of separate samplers. These steps run on the legalized SPIR-V module.
// Internal to the compiler helper.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace d3d11gl {

// The scan of a module's types that are or hold objects, one declaration
// at a time in the module's order: adds the result of `w` (an instruction
// of `words` words) to `types` when it declares an image, a sampler, a
// sampled image, or an array of a type `types` holds.
void addObjectType(const uint32_t* w, size_t words, std::set<uint32_t>& types);

// The names of the locals (function variables) of a legalized module that
// are or hold a texture, buffer or sampler; an unnamed one as "".
std::vector<std::string> objectLocalsLeft(const std::vector<uint32_t>& spirv);

// Each uniform array of samplers (a member array of a structure of objects,
// flattened, or an array the source rewrite did not split) whose elements
// the functions read only at constant indices (through access chains, or
// extracted from a load of the whole array) becomes one sampler variable
// per element read, named <array>_element<k> and bound at the array's
// binding + k. Returns the names of the arrays of samplers read at an index
// that is no constant, which stay.
std::vector<std::string> splitSamplerArrays(std::vector<uint32_t>& spirv);

} // namespace d3d11gl
