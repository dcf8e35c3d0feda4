#pragma once
// HLSL's spelling of the types glslang describes in its messages
// (" temp 3-component vector of float" is float3), so that a message names
// types as the program writes them.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace d3d11gl {

// The name of the program's structure whose members are named `members`, in
// order; empty when there is none.
using StructNamer = std::function<std::string(const std::vector<std::string>& members)>;

// HLSL's spelling of glslang's description of a type, its qualifiers left
// out: "float3", "float3x2", "uint4[2]", "min16float", "Texture2D",
// "RWTexture2D", "SamplerState"; a structure by the name `structName` gives
// for its members, else "struct { float3 p; float q; }". None when the text
// is no type description glslang gives.
std::optional<std::string> hlslTypeSpelling(const std::string& glslang, const StructNamer& structName);

// `text` with every quoted type description ('...') that hlslTypeSpelling
// knows spelt as HLSL does.
std::string withHlslTypeNames(const std::string& text, const StructNamer& structName);

} // namespace d3d11gl
