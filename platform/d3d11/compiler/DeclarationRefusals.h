#pragma once
// Declarations that glslang takes (some with a warning) and Direct3D's
// compiler refuses, found in the tokens of the preprocessed program with its
// table of names:
// - a matrix majority (`row_major`, `column_major`) given twice, or given
//   to what is no matrix (a scalar, a vector, a structure, a parameter of
//   such a type, a type defined as an array), or one that contradicts the
//   majority a typedef already gives its matrix type (by its qualifier or
//   the pack_matrix pragma in force where it is declared);
// - any other modifier given twice; `static` with `uniform` or `extern` on
//   one declaration; `uniform` or `extern` on a local; `uniform` on an `out`
//   or `inout` parameter; and `uniform` on a function's result; `in`, `out`
//   or `inout` on a variable (global or local); `const` on an `out`
//   parameter (an `inout` one may be const); `nointerpolation` with another
//   interpolation modifier (`linear`, `centroid`, `noperspective`, `sample`)
//   on one declaration;
// - a `const` local, or a `static const` global, without an initial value
//   (a global that is not static is a uniform: the application sets it);
// - an array of implicit size (`float4 a[];`) with no initializer to take
//   its size from: a variable, a member of a structure, a typedef; or one
//   whose flat list of literals leaves its last element part-filled;
// - a global variable or typedef named as a predefined type (`float4
//   float;`, `typedef float2 matrix;`);
// - `struct` before a typedef's name, and an unnamed structure that
//   declares no variable;
// - an `out` or `inout` parameter with a default value;
// - an array dimension written as a literal past 65536 (`float a[65537]`);
// - a name that is a word reserved for effects and strings (`technique` in
//   any case; `technique10`, `fxgroup`, `string`, `String`, `vertexshader`,
//   `VertexShader`, ... as spelt): a variable, parameter, member, typedef
//   or function.
// Internal to the compiler helper.

#include "platform/d3d11/compiler/Direct3DRefusals.h"
#include "platform/d3d11/compiler/NameTable.h"
#include "platform/d3d11/compiler/RewriteTokens.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace d3d11gl {

// One line of glslang's log form ("ERROR: file:line:column: text") for each
// such declaration of `program`, at the token it applies to, in the order of
// the program; empty when there is none.
// `typedefRowMajor` is the majority each typedef gives (SourceFacts).
std::string declarationsRefused(const std::vector<rewriting::Token>& program, const rewriting::NameTable& names,
    const std::map<std::string, bool>& typedefRowMajor,
    const std::function<TokenPlace(const rewriting::Token&)>& place);

} // namespace d3d11gl
