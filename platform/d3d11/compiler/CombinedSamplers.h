#pragma once
// Direct3D 9 style sampling, which Direct3D's compiler takes for Shader Model
// 4 and 5 under D3DCOMPILE_ENABLE_BACKWARDS_COMPATIBILITY: a global
// `sampler` (`sampler1D`, `sampler2D`, `sampler3D`, `samplerCUBE`) read by
// tex1D, tex2D, tex3D or texCUBE (and their lod, bias, grad and proj forms)
// samples a texture of its own. Direct3D gives each such sampler a texture
// register before any other texture's: in the order the program first
// samples them, an array as many registers as its last element sampled
// (each sampler keeps its sampler register). So does the layer: each one
// gets a texture declared with that register just before the sampler's
// declaration, and each call becomes a call of the layer's own function
// (`d3d11gl_d3d9_tex2D`...) that samples that texture with the sampler by
// the texture's methods (lod: SampleLevel at w; bias: SampleBias by w; proj:
// Sample at the coordinates divided by w; grad: SampleGrad). tex1D and
// tex2D read one kind of texture: a sampler read by both samples a 2-D
// texture, tex1D at height 0. A sampler state initializer of such a global
// (`= sampler_state { ... }`, or a list of them for an array), which only an
// effect reads, is blanked; the default values of a structure that hold one
// are blanked whole when the variable is a uniform (not static: they are
// only default values), and in a static's the state is left out; a numeric
// variable's default values that hold one are dropped whole, as Direct3D's
// compiler drops them. Refused with a message naming
// it: sampling one sampler (or array) by textures of two dimensions, a call
// whose sampler is no global sampler (or an element of one, a local
// that copies one, or a sampler member of a global structure, `v.s`, which
// is a sampler of its own as a global one is), and a sampler state list of
// another length than its array. Every line keeps its place. Internal to the compiler helper.

#include "platform/d3d11/compiler/Direct3DRefusals.h"
#include "platform/d3d11/compiler/NameTable.h"
#include "platform/d3d11/compiler/RewriteTokens.h"

#include <functional>
#include <string>
#include <vector>

namespace d3d11gl {

struct CombinedSamplers {
    std::string text;    // the program with its combined samplers apart
    std::string refusal; // or lines of glslang's log form saying why not
};

// `program` (the prepared program's text, lexed as `tokens` with the table
// `names`) with each combined sampler apart as above; `unprepared` is the
// text before its preparation, whose tokens stand in the same places.
CombinedSamplers combinedSamplersApart(const std::string& program, const std::string& unprepared,
    const std::vector<rewriting::Token>& tokens, const rewriting::NameTable& names,
    const std::function<TokenPlace(const rewriting::Token&)>& place);

} // namespace d3d11gl
