#pragma once
// GLSL has no arrays of separate samplers: `SamplerState s[2]` is declared
// as samplers s_element0 and s_element1, and s[1] reads s_element1. Where
// an index that is no literal picks the sampler an argument of a call takes
// (`t.Sample(s[i], uv)`), the call is made with each element and the index
// picks the result. Any other use of a sampler array stays, and the compile
// refuses it naming the array and the form (unrewrittenSamplerArrayUse).
// Internal to the compiler helper.
#include "platform/d3d11/compiler/RewriteStep.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace d3d11gl::rewriting {

// Whether `type` (as declared) is a type of separate samplers: SamplerState,
// SamplerComparisonState, and `sampler` (`sampler1D`, `sampler2D`,
// `sampler3D`, `samplerCUBE`), which Shader Model 4 and 5 take as a
// SamplerState.
bool isSamplerTypeName(const std::string& type);

// `arrays` holds the element count of each global array of samplers; a
// parameter that is an array of samplers (of a function's body or of its
// prototype) becomes a parameter per element, and such an array passed
// whole as an argument its elements. A name the
// table of names knows as a local or parameter of another type where it
// stands is left alone.
std::vector<Edit> samplerArrayEdits(const FileContext& file, const std::map<std::string, uint32_t>& arrays);

// The first use of a global array of samplers the edits above left in
// `file` (the program as rewritten): its text, where it starts and a
// message that names the array and the form; an empty text when there is none.
struct UnrewrittenSamplerUse {
    std::string text;
    size_t at = 0;
    std::string message;
};
UnrewrittenSamplerUse unrewrittenSamplerArrayUse(
    const FileContext& file, const std::map<std::string, uint32_t>& arrays);

} // namespace d3d11gl::rewriting
