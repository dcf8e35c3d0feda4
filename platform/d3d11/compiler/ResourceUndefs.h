#pragma once
// Legalization can leave an undefined value of a texture or sampler type (of
// a texture parameter whose function it inlined) that no code of the GLSL
// reads, which SPIRV-Cross declares as a global of Vulkan's separate types
// (`texture2D _1650;`). OpenGL's GLSL has no such types and the driver
// refuses the whole stage. Internal to the compiler helper.

#include <string>

namespace d3d11gl {

// `glsl` without each global declaration of a texture or sampler of the
// separate types that nothing else in it names.
std::string withoutUnreadResourceUndefs(const std::string& glsl);

} // namespace d3d11gl
