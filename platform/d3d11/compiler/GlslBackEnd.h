#pragma once
// Turns one stage's SPIR-V into the layer's code blob: GLSL 4.50 through
// SPIRV-Cross, resource and interface names fixed for linking all stages
// into one OpenGL program, and Direct3D reflection with Direct3D's
// constant-buffer packing. Switches of many cases are split for the
// driver (SwitchSplitting.h).

#include "platform/d3d11/compiler/SourceScanner.h"
#include "platform/d3d11/internal/ShaderCode.h"

#include <cstdint>
#include <string>
#include <vector>

namespace d3d11gl {

// Binding bases given to glslang per register class, so that t, s, b and u
// registers stay apart and can be told apart again in the SPIR-V.
inline constexpr uint32_t textureBindingBase = 0;
inline constexpr uint32_t samplerBindingBase = 1000;
inline constexpr uint32_t cbufferBindingBase = 2000;
inline constexpr uint32_t uavBindingBase = 3000;

struct BackEndResult {
    bool ok = false;
    ShaderCode code;
    std::string error; // when !ok
    // The resource the error is about, as the module names it ("g.t",
    // "g[1].t"), where it is one: the front end says the error where the
    // program reads it. Empty for the others.
    std::string errorResource;
    // The global or constant buffer member whose register or packoffset
    // the error is about: said at that register. Empty for the others.
    std::string errorPlacement;
    // The entry point's input or output the error is about, as the module
    // names it ("b", "a.f", "@entryPointOutput.x"): said at the parameter
    // that declares it (at the result's semantic). Empty for the others.
    std::string errorSignature;
};

// `spirv` is the legalized module the GLSL is made from; `declared` the same
// stage before legalization, which still holds every declared input and output.
BackEndResult translateToGlsl(std::vector<uint32_t> spirv, std::vector<uint32_t> declared, Stage stage,
    const SourceFacts& facts);

} // namespace d3d11gl
