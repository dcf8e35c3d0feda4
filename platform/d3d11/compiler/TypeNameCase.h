#pragma once
// Direct3D's compiler takes the type names `matrix` and `vector` in any case
// (`Matrix m = ...;`, `VECTOR v;`): its predefined names are not
// case-sensitive, and `MATRIX` and `VECTOR` stand for float4x4 and float4.
// So are the texture objects' (`texture2D`, `textureCUBE`) and `string`'s
// (`String s;`, `sTring s = "text";`); `DWORD` is `dword`. glslang 12
// knows only one spelling of each. Internal to the compiler
// helper.

#include "platform/d3d11/compiler/Direct3DRefusals.h"
#include "platform/d3d11/compiler/NameTable.h"
#include "platform/d3d11/compiler/RewriteTokens.h"

#include <functional>
#include <string>
#include <vector>

namespace d3d11gl {

// Edits of the program's code tokens `t` that respell each `matrix`,
// `vector` or texture object's name written in another case and used as a
// type (a declared name or a template's `<` follows it): as the language
// spells it before `<`, else as float4x4, float4 or the texture's name.
// `Matrix` and `Vector` name float4x4 and float4 only, not the templates:
// before `<` they too become float4x4 and float4, which glslang refuses
// there as Direct3D's compiler does. A
// name that `names` (the table of the same tokens) knows as the program's
// own where it stands (a variable, a function, a structure or typedef)
// keeps its spelling. Each edit replaces one token by one token; lines stay.
void typeNameCaseEdits(
    const std::vector<rewriting::Token>& t, const rewriting::NameTable& names, std::vector<rewriting::Edit>& edits);

// Edits that give a typedef declared inside a function under the name of a
// numeric type (`typedef Dword dword;`, `typedef float2 float;`, `typedef
// float float;`) its stand-in name (keywordNamePrefix, StandInNames.h), and
// so each use of that name to the end of the block that holds the typedef:
// Direct3D's compiler lets a local typedef hide a predefined type name in
// its scope, which glslang 12 refuses. A global typedef of such a name is
// left to glslang, which refuses it as Direct3D's compiler does.
void localTypedefNameEdits(const std::vector<rewriting::Token>& t, std::vector<rewriting::Edit>& edits);

// Edits that blank each global declaration of the effect type `texture` (in
// any case: `texture t;`, `Texture a, b;`), which Direct3D's compiler takes
// and leaves out of a shader profile's program. A spelling the program
// declares itself (`typedef float4 texturE;`) keeps its meaning, and a
// declaration whose variable the program names elsewhere is kept for
// effectTexturesReadRefused. Each edit blanks one token; lines stay.
void effectTextureEdits(
    const std::vector<rewriting::Token>& t, const rewriting::NameTable& names, std::vector<rewriting::Edit>& edits);

// One line of glslang's log form at the first place where the program `t`
// names a variable of such a declaration: a shader profile has no use for
// an effect's `texture` outside its state blocks, and Direct3D's compiler
// refuses the read; empty when there is none.
std::string effectTexturesReadRefused(const std::vector<rewriting::Token>& t, const rewriting::NameTable& names,
    const std::function<TokenPlace(const rewriting::Token&)>& place);

// Edits that respell each rasterizer-ordered resource type used as a type
// (`RasterizerOrderedTexture2D<float4> u;`, `RasterizerOrderedBuffer`,
// `RasterizerOrderedStructuredBuffer`, `RasterizerOrderedByteAddressBuffer`)
// as its read-write form (`RWTexture2D`), padded with blanks to the same
// width so that columns stay. The two differ only in the order in which
// overlapping pixels of a draw reach the resource, which the device keeps
// for a pixel stage that declares such views (ShaderCode's
// rasterizerOrdered, set where the program has edits of this kind). A
// name the program declares itself keeps its spelling.
void rasterizerOrderedEdits(
    const std::vector<rewriting::Token>& t, const rewriting::NameTable& names, std::vector<rewriting::Edit>& edits);

// Edits that give each `precise` the program writes as a name its stand-in
// (keywordNamePrefix, StandInNames.h): glslang 12 takes the word for the
// modifier wherever it stands, Direct3D's compiler only where a declaration
// follows it (`precise float4 v;`, `precise S s;`, `precise const float f;`).
// Elsewhere it is the program's own name: a variable or member
// (`float4 precise;`, `return precise;`, `s.precise`) or a typedef, which a
// declared name and `(`, `;`, `,`, `=`, `[`, `:` or `)` follow
// (`precise main() : sv_target`).
void keywordNameEdits(const std::vector<rewriting::Token>& t, std::vector<rewriting::Edit>& edits);

} // namespace d3d11gl
