#pragma once
// Programs that Direct3D's compiler refuses and on which glslang 12 crashes
// in its parse, refused before it, found in the tokens of the preprocessed
// program:
// - a function's parameter list at global scope followed by neither its
//   body, a `;` nor a semantic (`float f(float x)` and then `y = f(y);`),
//   which glslang takes as a global of the function's type: Direct3D's
//   syntax error at the token after the list;
// - a string among a function's parameters or their default values, or
//   among the members of a structure (glslang fails with an internal error);
// - a call of msad4 for a target below Shader Model 5, or in a program that
//   defines a function of that name (glslang cannot compile its own msad4;
//   the front end defines it for every other program);
// - a geometry stage's entry parameter that is none of an input primitive
//   array (`point V v[1]`), a stream of vertices (`inout PointStream<V>`), a
//   patch or a system value: an input primitive that is no array, a
//   structure or value without a primitive, a structure given as a stream;
// - an output parameter of a hull stage's control-point function, which
//   Shader Model 5 does not have;
// - a case label that names no constant (`case 1 + a:`);
// - a global variable used in a function above its declaration.
// Internal to the compiler helper.

#include "platform/d3d11/compiler/Direct3DRefusals.h"
#include "platform/d3d11/compiler/RewriteTokens.h"

#include <functional>
#include <string>
#include <vector>

namespace d3d11gl {

// One line of glslang's log form ("ERROR: file:line:column: X3000: syntax
// error: unexpected token 'y'") for the first such construct; empty when
// there is none.
// `entry` and `target` name the stage compiled.
std::string parseCrashesRefused(const std::vector<rewriting::Token>& program, const std::string& entry,
    const std::string& target, const std::function<TokenPlace(const rewriting::Token&)>& place);

} // namespace d3d11gl
