#pragma once
// Direct3D's compiler takes attribute names in any case (`[MaxVertexCount(3)]`,
// `[Unroll]`); glslang 12 knows them only in lower case and ignores the
// others with a warning, which for a geometry stage's vertex count ends in
// a failed link. Internal to the compiler helper.

#include "platform/d3d11/compiler/RewriteTokens.h"

#include <vector>

namespace d3d11gl {

// Edits of the program's code tokens `t` that write the name of each
// attribute glslang knows, written in another case, in lower case; each
// replaces one token by one of the same length.
void attributeNameEdits(const std::vector<rewriting::Token>& t, std::vector<rewriting::Edit>& edits);

} // namespace d3d11gl
