#pragma once
// Unary minus on a comparison, `-(a < b)` (also through an object-like
// macro defined as `-`, as in `#define cmp -`), becomes `(0-(a < b))`: the
// comparison's bools promote to int, -1 or 0, as in Direct3D. Internal to
// the compiler helper.
#include "platform/d3d11/compiler/RewriteStep.h"

#include <vector>

namespace d3d11gl::rewriting {

std::vector<Edit> negatedComparisonEdits(const FileContext& file);

} // namespace d3d11gl::rewriting
