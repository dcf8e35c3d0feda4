#pragma once
// glslang 12 dies (a null dereference) while it converts a geometry stage's
// input of SV_ClipDistance or SV_CullDistance to SPIR-V's clip-distance
// array; the compile is refused with a message before glslang sees it.
// Internal to the compiler helper.

#include "platform/d3d11/compiler/RewriteTokens.h"

#include <string>
#include <vector>

namespace d3d11gl {

// The message that refuses `entry` of a geometry stage in `preprocessed`
// (the whole program) because one of its inputs, or a member of a
// structure it takes as input (at any depth), carries a clip or cull
// distance semantic; empty when none does.
std::string geometryClipDistanceInputRefusal(const std::string& preprocessed, const std::string& entry);
// The same from the front end's tokens of the preprocessed program.
std::string geometryClipDistanceInputRefusal(const std::vector<rewriting::Token>& t, const std::string& entry);

} // namespace d3d11gl
