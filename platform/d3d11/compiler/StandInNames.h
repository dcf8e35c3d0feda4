#pragma once
// The rewrites give what they add names of the layer's own: an element of a
// sampler array `s[2]` is the sampler `s_element2`; conversions, reads of
// tightly packed buffers, matrix swizzles and temporaries are functions and
// locals named `d3d11gl_...`. A message shows what the program wrote in
// their place. Internal to the compiler helper.

#include <set>
#include <string>

namespace d3d11gl {

// The prefix of the stand-in of a name the program gives itself that glslang
// takes for a keyword (`precise`, see TypeNameCase.h): `d3d11gl_name_precise`.
inline const std::string keywordNamePrefix = "d3d11gl_name_";

// Between a structure's variable and its member in the name of the texture
// of a Direct3D 9 style sampler that is a member (CombinedSamplers.h):
// `d3d11gl_texture_of_v_d3d11gl_member_s` for `v.s`.
inline constexpr const char* combinedMemberSeparator = "_d3d11gl_member_";

// `name` as the program writes it: without keywordNamePrefix. Reflection
// reports the program's names.
std::string programSpelling(const std::string& name);

// `messages` with each stand-in name respelt as the program writes what it
// stands for; `samplerArrays` are the names of the program's sampler arrays.
std::string withProgramNames(const std::string& messages, const std::set<std::string>& samplerArrays);

// `messages` with the double matrix types that stand in for integer
// matrices (`double2x2` for `int2x2`, see IntegerMatrices.h) named as the
// program `source` writes them: where it spells integer matrices of one
// element type only and no double matrix, so that the name is certain.
std::string withIntegerMatrixNames(const std::string& messages, const std::string& source);

} // namespace d3d11gl
