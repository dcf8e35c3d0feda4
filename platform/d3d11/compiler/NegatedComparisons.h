#pragma once
// Unary minus on a bool value, `-(a < b)` (also through an object-like
// macro defined as `-`, as in `#define cmp -`), `-b` of a bool variable or literal (`-true`),
// `-(bool)x`, also after a cast (`(float)-(a < b)`), becomes `(0-(a < b))`:
// the bools promote to int, -1 or 0, as in Direct3D; glslang 12 refuses
// minus on a bool. Internal to
// the compiler helper.
#include "platform/d3d11/compiler/RewriteStep.h"

#include <vector>

namespace d3d11gl::rewriting {

std::vector<Edit> negatedComparisonEdits(const FileContext& file);

} // namespace d3d11gl::rewriting
