#pragma once
// What readies HLSL that Direct3D's compiler takes and glslang 12 refuses
// for the declaration scan and the rewrites. Every line and column of code
// stays where it was.
//
// Before glslang's preprocessor, each file (the stage file and every included
// file) is prepared on its own (prepareForGlslang): `##` that forms no single
// token, as in `register(##SLOT##)`, is dropped and the pieces go side by
// side, as Direct3D's preprocessor puts them; glslang's preprocessor would
// refuse the paste. Only the replacement lists of #defines hold pastes, and a
// #define acts only where the program expands it, so this cannot change what
// a dead #if branch or a comment holds into code. The `\` folder separators
// of an `#include` line's file name become `/`: the preprocessor would read
// `\C` in "..\Common\Common.hlsl" as an escape and refuse it. Direct3D's
// infinity literal, `1.#INF`, becomes `1e999`, the same infinity: the
// preprocessor would drop its `#`. The escape sequences of string literals
// become blanks: that preprocessor refuses most of those Direct3D's
// compiler reads (`\s`, `\e`, `\8`), and no shader profile reads a
// string's text. These are the
// preparations that cannot wait for the program's lexing: the preprocessor
// makes the pastes and reads the includes, and the program it gives holds no
// #define; each file is read by the front end's one lexer (RewriteTokens.h).
//
// After it, the program as preprocessed (includes in, macros expanded, only
// the live branches) is prepared, before the declaration scan reads it, by
// the rows of prepareProgram, in this order, over one lexing and one table
// of names:
// - EffectDeclarations: what only an effect file means is blanked:
//   techniques (`technique` in any case, `technique10`, `technique11` as
//   spelt) with their passes, groups of them (`fxgroup`), state objects (`RasterizerState`,
//   `DepthStencilState`, `BlendState`), shader variables (`VertexShader vs =
//   CompileShader(...)`, ...) and the state initializer of a sampler. A stage
//   compiled from an effect file with a shader profile uses none of them;
//   its sampler is an ordinary register. Each goes to the end of its block
//   as the shared bracket matching finds it, its annotations (`< ... >`)
//   skipped whole; one whose block is never closed is left to glslang;
// - CompiledInitializers: the initializer of a global (not a static) that
//   holds a shader compile (`float4 f = {1, 2, compile ps_4_0 g(), 4};`),
//   which Direct3D's compiler takes and writes no default value of;
// - StateBlocks: a state block on a variable of a numeric or texture type
//   (`float2 v { {Filter = POINT;}, {Filter = POINT;} };`, global or
//   local), which Direct3D's compiler ignores for a shader profile, is
//   blanked where it has the form that compiler takes (Preparation's
//   stateBlocks says which); the declaration stays;
// - Hints: a hull stage's `[maxtessfactor(n)]`, a hint glslang warns about,
//   and `[numthreads(...)]`, which Direct3D ignores on these stages and on
//   which glslang crashes when its numbers are missing (one whose
//   arguments are missing or name anything stays, for the refusals);
// - StructKeywords: `struct` before the structure a variable is declared
//   of (`struct S v = {...};`), which glslang miscounts initializers after;
// - ExportKeywords: `export` before a function's declaration, and the
//   effect modifier `single` before `cbuffer` or `tbuffer`, which
//   Direct3D's compiler ignores for a shader profile, are blanked;
// - UnsignedTypes: `unsigned int` (and its vectors and matrices, a
//   typedef's alias of one, and `unsigned` alone) becomes `uint` (`uint2`
//   for `unsigned Int2` of `typedef int2 Int2`);
// - Literals: a float literal's half suffix (`0.1h`) goes, and of string
//   literals side by side (`"foo" "bar"`, one string to Direct3D's
//   compiler) all but the first;
// - TypeNameCase (TypeNameCase.h): the type names Direct3D takes in any
//   case are respelt where they are types, and a name the program declares
//   where it stands keeps its spelling (attribute names of any case are
//   glslang's own, hlslAttributes.cpp);
// - RasterizerOrdered (TypeNameCase.h): rasterizer-ordered resource types
//   become their read-write forms;
// - KeywordNames (TypeNameCase.h): `precise` where the program writes it as
//   a name (no declaration follows it) takes its stand-in, which messages
//   and reflection spell back (StandInNames.h);
// - SampleCounts (SampleCounts.h): the sample count of a multisample texture
//   type given as a constant expression (`Texture2DMS<float4, size - 1>`)
//   is written as its value.

#include "platform/d3d11/compiler/Direct3DRefusals.h"
#include "platform/d3d11/compiler/NameTable.h"
#include "platform/d3d11/compiler/RewriteTokens.h"

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace d3d11gl {

// One line of glslang's log form at the first `unsigned` before a typedef's
// alias of a type that is no int scalar, vector or matrix (an array of
// them, uint, float, a structure), which Direct3D's compiler refuses and
// on which glslang crashes; empty when there is none. Read on the program
// before its preparation, which makes the others uint types.
std::string unsignedTypesRefused(
    const std::vector<rewriting::Token>& program, const std::function<TokenPlace(const rewriting::Token&)>& place);

// One file's text with its pastes that form no single token made, and the
// `\` folder separators of its `#include` lines made `/`.
std::string prepareForGlslang(const std::string& text);

// The program as preprocessed, prepared, and its code tokens: those of the
// program's one lexing, moved by what the rows changed (as lexing the
// prepared text gives them).
struct PreparedProgram {
    std::string text;
    std::vector<rewriting::Token> tokens;
    // The row RasterizerOrdered respelt a type: the program declares
    // rasterizer-ordered views.
    bool rasterizerOrdered = false;
};
PreparedProgram prepareProgram(const std::string& program);

// Where glslang's parse stopped at an empty declaration among the members
// of a structure or a cbuffer ("'member type' : Expected" at a lone `;`):
// the file and the line and column (from 1) of that `;`; column 0 where the
// log gives the line alone (a stop in an included file). Nothing when the
// info log reports no such stop.
struct TextPosition {
    std::string file;
    int line = 0;
    int column = 0;
};
bool findEmptyMemberDeclaration(const std::string& infoLog, TextPosition& at);

// Edits to `text`, lexed as `t` with the table of names `names`, that blank
// the `;` at each of `positions` that are in `file`; a position where no `;`
// stands is left alone. At a position of column 0 each `;` of an empty
// member declaration on its line is blanked.
std::vector<rewriting::Edit> emptyDeclarationEdits(const std::string& text, const std::vector<rewriting::Token>& t,
    const rewriting::NameTable& names, const std::string& file, const std::vector<TextPosition>& positions);

// The functions of `preprocessed` (the whole program) other than `entry`
// that take a geometry stage's stream (PointStream, LineStream,
// TriangleStream) and that neither the entry point nor a global declaration
// reaches through calls. glslang 12 gives all streams of a program the
// element type of one and crashes when another function's stream holds
// another type; Direct3D's compiler compiles only what the entry point
// reaches, so an effect file's other geometry stages are left out. The
// table of names of the program's tokens `t` gives the functions.
std::set<std::string> unreachableStreamFunctions(const std::string& preprocessed, const std::string& entry);
std::set<std::string> unreachableStreamFunctions(
    const std::vector<rewriting::Token>& t, const rewriting::NameTable& names, const std::string& entry);

// The functions of the program's tokens `t` (the table of names `names`
// gives them) that `entry` reaches through calls, with `entry` and those a
// declaration outside every function names (a global initializer's call, a
// patch-constant function's name in an attribute): what Direct3D's compiler
// compiles.
std::set<std::string> reachedFunctions(
    const std::vector<rewriting::Token>& t, const rewriting::NameTable& names, const std::string& entry);

// The indices of the code tokens `t` of a text that the step below
// blanks, as the table of names `names` of the same tokens finds them.
std::vector<size_t> functionTokens(
    const std::vector<rewriting::Token>& t, const rewriting::NameTable& names, const std::set<std::string>& functions);
std::vector<size_t> bufferMemberInitializerTokens(const std::vector<rewriting::Token>& t, const rewriting::NameTable& names);

// The global declarations of typed resources (Buffer, Texture2D, RWBuffer,
// RWTexture2D...) of an element glslang cannot hold (doubles, a matrix, a
// structure) that Direct3D's compiler takes (four 32-bit components at
// most, numbers only) and that the program names nowhere else: Direct3D
// leaves an unused resource out of the code, glslang refuses the
// declaration itself. A used one is left to glslang's refusal.
std::vector<size_t> unusedTypedResourceTokens(const std::vector<rewriting::Token>& t, const rewriting::NameTable& names);

// The `= NULL` of each global object (a texture, buffer, sampler, view of
// unordered access...) that is neither static nor a member: NULL, the value
// of no object, is what a global object holds until the application binds
// one, so Direct3D's compiler takes it as no value.
std::vector<size_t> nullObjectInitializerTokens(const std::vector<rewriting::Token>& t, const rewriting::NameTable& names);

// All four as an edit step: the tokens of every top-level declaration and
// definition of `functions` (attributes and result type included), of
// every buffer member's initializer (not a static's, which is no member),
// and of every global of numbers outside a buffer that is neither static
// nor const (a member of $Globals),
// of the unused resources above and of the objects' `= NULL` blanked, lines kept.
// that it ignores such initializers; Direct3D's compiler takes them
// silently as the members' default values, which reflection reads from the
// scan.
std::vector<rewriting::Edit> leftOutEdits(const std::string& text, const std::vector<rewriting::Token>& t,
    const rewriting::NameTable& names, const std::set<std::string>& functions);

} // namespace d3d11gl
