#pragma once
// What a shader profile reads of an effect's syntax before it ignores it:
// the state blocks of samplers and state objects (`sampler s { Filter =
// ANISOTROPIC; };`, `DepthStencilState d { ... };`), a technique's passes,
// the groups of techniques, and shader variables (`PixelShader ps =
// CompileShader(ps_4_0, f());`), which the program's preparation blanks for
// glslang (TextPreparation.h, EffectDeclarations) and Direct3D's compiler
// reads:
// - each entry of a block is a name, at most one index that is a literal
//   non-negative integer, `=`, a value that is no type, and `;`; or, in a
//   block or a pass, a call of a state function Direct3D's compiler knows,
//   with as many arguments as it takes (`SetBlendState(b, f, m);`);
// - the blocks of an array (`{ { ... }, { ... } }`) are one level deep, with
//   no trailing comma, one for each element;
// - a value's names: a name the program does not declare is a constant
//   integer (so it takes no index and no swizzle but `.x`), a variable's
//   swizzle names its components, a call names a function declared (or an
//   intrinsic, or a type's constructor) with arguments of its parameters;
// - `compile profile f(...)` and `CompileShader(profile, f(...))` name a
//   profile and give f's uniform parameters; outside a block every name
//   they give is declared;
// - a shader variable is initialized by a compile, braces or
//   ConstructGSWithSO, never inside a function, and a group holds only
//   techniques of a version.
// Read from the tokens of the program before its preparation (the
// preparation keeps every token where it was), with the table of names of
// the prepared program for the functions and variables it declares.
// Internal to the compiler helper.

#include "platform/d3d11/compiler/Direct3DRefusals.h"
#include "platform/d3d11/compiler/NameTable.h"
#include "platform/d3d11/compiler/RewriteTokens.h"

#include <functional>
#include <string>
#include <vector>

namespace d3d11gl {

// One line of glslang's log form ("ERROR: file:line:column: X3000: syntax
// error: unexpected token 'x'") for each construct of `program` (the tokens
// before the preparation) that breaks these rules, in the order of the
// program; empty when there is none. `names` is the table of `prepared`,
// the tokens of the prepared program.
std::string stateBlocksRefused(const std::vector<rewriting::Token>& program, const rewriting::NameTable& names,
    const std::vector<rewriting::Token>& prepared, const std::function<TokenPlace(const rewriting::Token&)>& place);

} // namespace d3d11gl
