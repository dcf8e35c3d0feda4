#pragma once
// The `Length` property of a texture or buffer, `t.Length` (its width, or
// its width, height and depth or element count, as uint or uintN), which
// glslang 12 refuses, becomes a call of a function that asks the object's
// GetDimensions. The function is defined once per object type, in front of
// the first function that reads the property of an object of that type.
// Internal to the compiler helper.
#include "platform/d3d11/compiler/RewriteStep.h"

#include <vector>

namespace d3d11gl::rewriting {

std::vector<Edit> lengthPropertyEdits(const FileContext& file);

} // namespace d3d11gl::rewriting
