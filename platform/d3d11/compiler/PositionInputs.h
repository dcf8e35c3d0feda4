#pragma once
// A pixel stage may read SV_Position as a float, float2, float3 or float4:
// the first components of the fragment's position. glslang 12 replaces the
// w of a parameter it takes for the position (w as 1/w) by subscripting it
// with `xyz` and `w`, which a parameter of fewer than four components
// refuses ("invalid subscript"). Such a parameter of the pixel entry point
// is given the full float4 under another name, and the body begins with a
// local of the parameter's own name and type made of its first components.
// Internal to the compiler helper.
#include "platform/d3d11/compiler/RewriteStep.h"

#include <string>
#include <vector>

namespace d3d11gl::rewriting {

std::vector<Edit> positionInputEdits(const FileContext& file, const std::string& entry);

} // namespace d3d11gl::rewriting
