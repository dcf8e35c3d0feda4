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

// An element chosen by an index that is no literal is a call per element,
// each picked by a test of the index through a marker: a 32-bit constant
// the index is combined with (exclusive or) that says where the index
// stands, samplerIndexMarkerBase + its line * samplerIndexMarkersPerLine +
// how many such elements stand before it on its line (the last count for
// any more). A marker left after legalization is an index Direct3D's
// compiler cannot make a literal (X3512, runtimeMarkedIndex).
inline constexpr uint32_t samplerIndexMarkerBase = 0x5A000000u;
inline constexpr uint32_t samplerIndexMarkersPerLine = 8;

// The index (its first token) of the element of an array of samplers that
// `marker` names among `tokens` (the program as the rewrite read it), or
// npos: the element on the marker's line at its count, or the line's last.
size_t markedSamplerIndex(const std::vector<Token>& tokens, const NameTable& names,
    const std::map<std::string, uint32_t>& arrays, uint32_t marker);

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
