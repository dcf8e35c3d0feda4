#pragma once
// Rewrites of HLSL text that Direct3D's compiler takes and glslang 12 refuses,
// which need nothing but the text of one file. Each file (the stage file and
// every included file) is prepared before glslang's preprocessor reads it;
// every line and every column stays where it was:
// - `##` that forms no single token, as in `register(##SLOT##)`: the pieces
//   go side by side, as Direct3D's preprocessor puts them;
// - `unsigned int` (and its vectors and matrices, and `unsigned` alone)
//   becomes `uint`;
// - what only an effect file means: techniques (`technique`, `technique10`,
//   `technique11`) with their passes, groups of them (`fxgroup`), state
//   objects (`RasterizerState`, `DepthStencilState`, `BlendState`), shader
//   variables (`VertexShader vs = CompileShader(...)`, ...) and the state
//   initializer of a sampler. A stage compiled from an effect file with a
//   shader profile uses none of them; its sampler is an ordinary register.
//   Directive lines inside them stay as they are;
// - a hull stage's `[maxtessfactor(n)]`, a hint glslang warns about.
// The names Direct3D takes in any case are respelt in the program as
// preprocessed (withNamesOfAnyCaseRespelt), where the program's own names
// are known: a macro's replacement, a live branch, a declared variable.

#include "platform/d3d11/compiler/NameTable.h"
#include "platform/d3d11/compiler/RewriteTokens.h"

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace d3d11gl {

std::string prepareForGlslang(const std::string& text);

// The preprocessed program with `matrix`, `vector` and attribute names of
// another case respelt where they are types or attributes (TypeNameCase.h,
// AttributeNames.h); a name the program declares keeps its spelling.
std::string withNamesOfAnyCaseRespelt(const std::string& program);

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

// `text` with the `;` at each of `positions` that are in `file` blanked;
// a position where no `;` stands is left alone. At a position of column 0
// each `;` of an empty member declaration on its line is blanked.
std::string withoutSemicolonsAt(std::string text, const std::string& file, const std::vector<TextPosition>& positions);
// The same as edits to `text`, lexed as `t` with the table of names `names`.
std::vector<rewriting::Edit> emptyDeclarationEdits(const std::string& text, const std::vector<rewriting::Token>& t,
    const rewriting::NameTable& names, const std::string& file, const std::vector<TextPosition>& positions);

// The functions of `preprocessed` (the whole program) other than `entry`
// that take a geometry stage's stream (PointStream, LineStream,
// TriangleStream) and that neither the entry point nor a global declaration
// reaches through calls. glslang 12 gives all streams of a program the
// element type of one and crashes when another function's stream holds
// another type; Direct3D's compiler compiles only what the entry point
// reaches, so an effect file's other geometry stages are left out.
std::set<std::string> unreachableStreamFunctions(const std::string& preprocessed, const std::string& entry);
std::set<std::string> unreachableStreamFunctions(const std::vector<rewriting::Token>& t, const std::string& entry);

// The indices of the code tokens `t` of a text that the two steps below
// blank, for a caller that works on those tokens itself.
std::vector<size_t> functionTokens(const std::vector<rewriting::Token>& t, const std::set<std::string>& names);
std::vector<size_t> bufferMemberInitializerTokens(const std::vector<rewriting::Token>& t);

// `text`, lexed as `t`, with the tokens at `which` blanked; lines stay.
std::string blankedTokens(std::string text, const std::vector<rewriting::Token>& t, const std::vector<size_t>& which);

// `text` with every top-level declaration and definition of the functions
// named in `names` blanked, attributes and return type included; lines stay.
std::string withoutFunctions(const std::string& text, const std::set<std::string>& names);

// `text` with the initializers of cbuffer and tbuffer members blanked (not
// those of statics, which are no members). glslang warns that it ignores
// them; Direct3D's compiler takes them silently as the members' default
// values, which reflection reads from the source as written.
std::string withoutBufferMemberInitializers(const std::string& text);

} // namespace d3d11gl
