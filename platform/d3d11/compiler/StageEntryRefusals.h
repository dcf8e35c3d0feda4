#pragma once
// Stream and patch objects that glslang takes where Direct3D's compiler
// refuses them, found in the tokens of the preprocessed program with its
// table of names:
// - a geometry stage's stream parameter that is not `inout` or is an array
//   of more than one, an entry point that returns a value or has `out`
//   parameters besides its streams, several streams that are not all point
//   streams, a fifth stream the function uses, and more output scalars than
//   a geometry stage may write (maxvertexcount times the scalars of a
//   vertex, at most 1024);
// - a stream as a member of a structure, and a primitive type (`point`,
//   `triangle`...) on a parameter of another stage's entry point;
// - an InputPatch or OutputPatch of no control points, a local one without
//   a value, one in the entry point of a stage that takes none of its kind
//   (an OutputPatch in a hull stage's main function, an InputPatch in a
//   domain stage's, either in a pixel or vertex stage's), two of a kind in
//   one entry point, and one of more than 32 in a hull, domain or geometry
//   stage; a geometry stage's InputPatch inputs of different sizes, beside
//   a primitive array, or of another size than the primitive type written
//   on one (`line InputPatch<V, 3>`);
// - a call of `noise` that the entry point reaches (only texture shaders
//   compute it).
// Internal to the compiler helper.

#include "platform/d3d11/compiler/Direct3DRefusals.h"
#include "platform/d3d11/compiler/NameTable.h"
#include "platform/d3d11/compiler/RewriteTokens.h"

#include <functional>
#include <string>
#include <vector>

namespace d3d11gl {

// One line of glslang's log form ("ERROR: file:line:column: text") for each
// such construct of `program` compiled with entry point `entry` for
// `target` ("gs_5_0"), in the order of the program; empty when there is none.
std::string stageEntryRefused(const std::vector<rewriting::Token>& program, const rewriting::NameTable& names,
    const std::string& entry, const std::string& target, const std::function<TokenPlace(const rewriting::Token&)>& place);

} // namespace d3d11gl
