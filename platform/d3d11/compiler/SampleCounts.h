#pragma once
// The sample count of a multisample texture type (`Texture2DMS<float4,
// size - 1>`, `Texture2DMSArray<float4, 2 * 2>`), wherever the type stands
// (a global, a local, a typedef, an array of them, a parameter), may be any
// integer constant expression to Direct3D's compiler; glslang 12 takes a
// literal only. A count that is a constant expression of integer literals
// and of global `static const` integers (read as array sizes are read,
// ConstantExpression.h) is written as its value; any other is left as it
// is, for glslang to refuse. Internal to the compiler helper.

#include "platform/d3d11/compiler/NameTable.h"
#include "platform/d3d11/compiler/RewriteTokens.h"

#include <vector>

namespace d3d11gl {

// Edits of the code tokens `t` (of the text `names` was read from) that
// write each such sample count as its value.
void sampleCountEdits(
    const std::vector<rewriting::Token>& t, const rewriting::NameTable& names, std::vector<rewriting::Edit>& edits);

} // namespace d3d11gl
