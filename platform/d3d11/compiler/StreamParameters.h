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

// A geometry stage (shader model 5) may read a patch, `InputPatch<T, N>
// vin`, drawn from a list of patches of N control points. glslang takes
// only an input primitive: where one groups N vertices in the same order
// (1, 2, 3, 4 or 6: point, line, triangle, lineadj, triangleadj), the
// parameter becomes that primitive's array, `triangle T vin[3]`; for any
// other N, which OpenGL cannot draw, a single point stands in and the body
// reads a local array of N (the runtime refuses to draw such a stage).
std::vector<Edit> patchInputEdits(const FileContext& file, const std::string& entry);
// The control points of the entry point's InputPatch input, 0 without one.
long geometryPatchInput(const std::vector<Token>& tokens, const NameTable& names, const std::string& entry);

} // namespace d3d11gl::rewriting
