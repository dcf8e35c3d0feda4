#pragma once
// A geometry stage's entry point may take several stream parameters and
// append to only some: Direct3D's compiler takes the output primitive from
// the streams used, and checks only those. glslang 12 takes it from every
// stream parameter and refuses two of different primitives. The stream
// parameters of the entry point that its body never names are blanked: a
// stage that names none emits nothing, as one without a stream parameter.
// Internal to the compiler helper.
#include "platform/d3d11/compiler/RewriteStep.h"

#include <string>
#include <vector>

namespace d3d11gl::rewriting {

std::vector<Edit> unusedStreamEdits(const FileContext& file, const std::string& entry);

} // namespace d3d11gl::rewriting
