#pragma once
// The grammar of the state blocks of samplers and state objects
// (`sampler s { Filter = ANISOTROPIC; };`, `DepthStencilState d { ... };`)
// and of a technique's passes, which the program's preparation blanks for
// glslang (TextPreparation.h, EffectDeclarations) and Direct3D's compiler
// reads: each entry is a name, at most one index that is a literal
// non-negative integer, `=`, a value that is no type, and `;` (or a pass's
// call, `SetVertexShader(...);`). Read from the
// tokens of the program before its preparation (the preparation keeps every
// token where it was). Blocks of arrays (`{ { ... }, { ... } }`) are left
// alone. Internal to the compiler helper.

#include "platform/d3d11/compiler/Direct3DRefusals.h"
#include "platform/d3d11/compiler/RewriteTokens.h"

#include <functional>
#include <string>
#include <vector>

namespace d3d11gl {

// One line of glslang's log form ("ERROR: file:line:column: X3000: syntax
// error: unexpected token 'x'") at the first token of each state block of
// `program` that breaks the grammar; empty when there is none.
std::string stateBlocksRefused(
    const std::vector<rewriting::Token>& program, const std::function<TokenPlace(const rewriting::Token&)>& place);

} // namespace d3d11gl
