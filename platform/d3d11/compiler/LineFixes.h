#pragma once
// Constructs that Direct3D's compiler takes and glslang 12 refuses with an
// error at their line, mended by a rewrite of what stands on that line once
// glslang has named it (the front end parses again):
// - a `switch` on a float: Direct3D converts the selector to int, and so
//   does the rewrite;
// - `GetDimensions` with outputs of different types (float width and height
//   with a uint level count): glslang's overloads take all of one type and
//   find the call ambiguous. The outputs go through uint locals, from which
//   they are assigned, converted as the call would convert them;
// - a built-in function called with an integer matrix, which the compiled
//   parse holds as a double matrix that glslang's intrinsics do not take:
//   each call of that name on the line calls a function of its own name
//   (integerMatrixCallName) that the front end declares before the program
//   (integerMatrixCallFunctions), for the stand-ins and for the types the
//   program gives;
// - a function of components (min, max, clamp, lerp, smoothstep, step, pow,
//   atan2, fmod)
//   called with float matrices of different shapes, which Direct3D takes,
//   each truncated to the rows and columns all of them have: each matrix
//   argument of another shape is cast to that one (`smoothstep(a2x3, b3x2,
//   x4x2)` computes on float2x2).
// (Arithmetic operators between matrices of different shapes are made on
// their common shape before glslang reads them, see VectorMatrices.h.)
// Every line of the text stays where it was. Internal to the compiler helper.

#include "platform/d3d11/compiler/RewriteTokens.h"

#include <string>
#include <vector>

namespace d3d11gl {

namespace rewriting {
struct FileContext; // RewriteStep.h
}

struct LineFix {
    enum class Kind { IntegerSwitchSelector, DimensionsThroughUnsigned, IntegerMatrixCall, MatrixShapeCall,
        ConstantIndex };
    Kind kind = Kind::IntegerSwitchSelector;
    std::string file;     // the name glslang reports the file under
    int line = 0;         // from 1
    std::string function; // the built-in function of an IntegerMatrixCall or a MatrixShapeCall
    bool operator==(const LineFix&) const = default;
};

// The function an integer literal index glslang finds out of range goes
// through (an int's identity, given in the parse's preamble).
inline const std::string constantIndexName = "d3d11gl_index";

// The function the numerator of each atan2 goes through (given in the
// parse's preamble): a zero made +0, whose sign atan2 takes no side from.
inline const char* const unsignedZeroName = "d3d11gl_unsignedZero";

// The fixes that glslang's info log asks for, one per error line it mends.
std::vector<LineFix> lineFixesFor(const std::string& infoLog);

// Edits to the text of `c`, which glslang reports as `file`, that make each
// of `fixes` that is in it; the table of names of `c` tells the kind of
// each texture.
std::vector<rewriting::Edit> lineFixEdits(
    const rewriting::FileContext& c, const std::string& file, const std::vector<LineFix>& fixes);

// Edits to the text of `c` that write each call of ldexp and mad (unless the
// program defines a function of that name) as the operators of the front
// end's stand-ins (intrinsicStandIns) in the program's text, x * exp2(e) and
// a * b + c; where the tokens tell float matrices, or int or uint ones of
// one element type, among the arguments, each matrix argument is cast to
// the rows and columns all of them have, as Direct3D truncates them. The
// stand-in's own operators, expanded at the call, were taken by glslang as
// the product of the matrices (of square ones, and of matrices of shapes
// that chain), as no operator written in the program is. The numerator of
// each atan2 (unless the program defines one) is written as an argument of
// unsignedZeroName.
std::vector<rewriting::Edit> standInShapeCallEdits(const rewriting::FileContext& c);

// The name a call of built-in `function` with an integer matrix is given.
std::string integerMatrixCallName(const std::string& function);

// The functions of integerMatrixCallName(f) for each f of `functions`:
// with `standIns`, of the double matrices that stand in for integer ones
// (computed exactly, or converted to floats where Direct3D computes in
// floats), else of int and uint matrices (declared for their types only,
// never compiled); both of float (and integer) scalars, vectors and
// matrices, which call the built-in function.
std::string integerMatrixCallFunctions(const std::vector<std::string>& functions, bool standIns);

} // namespace d3d11gl
