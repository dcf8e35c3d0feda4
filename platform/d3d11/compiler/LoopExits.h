#pragma once
// Direct3D's compiler unrolls a loop whose counter picks an element of an
// array of textures or samplers, also where the loop leaves an iteration
// early (`continue`) or ends early (`break`). The unroller of legalization
// takes only loops that every iteration runs to their end, so such a loop
// is written with flags: `continue` and `break` set their flag, and what
// follows them in the body runs only while neither is set; a loop that
// breaks runs its later iterations' headers with an empty body:
//   for (int i = 0; i < 3; ++i) { if (i == 2) break; r += t[i].Load(l); }
// becomes
//   { bool broken = false; for (int i = 0; i < 3; ++i) if (!broken) {
//       if (i == 2) broken = true; if (!broken) { r += t[i].Load(l); } } }
// Once unrolled, each flag folds to a constant. Only loops that hold no
// other loop are written so, and, for `break`, only a `for` whose counter
// (declared in it) steps towards the bound it is compared with, so that the
// headers run after the break end the loop as they would have. Every line
// stays where it was.
// Internal to the compiler helper.
#include "platform/d3d11/compiler/RewriteStep.h"

#include <vector>

namespace d3d11gl::rewriting {

std::vector<Edit> loopExitEdits(const FileContext& file);

} // namespace d3d11gl::rewriting
