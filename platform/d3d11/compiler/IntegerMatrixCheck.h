#pragma once
// The stage is compiled with integer matrices as double matrices of the
// same values, boolean matrices as float matrices (see the front end's
// stand-ins), which SPIR-V can hold; a double holds every 32-bit integer.
// A second parse of the same text keeps glslang's own integer matrix types;
// where the two parses give a node at the same place of the source an integer
// type and a float type, the compiled tree computes in doubles what the
// program computes in integers. This step finds those nodes in the compiled
// tree and makes each exact where it can: + - * / shifts, bit operations,
// negation, ++, -- and mul() compute in 32-bit integers (and wrap as they
// do), a float value stored into or made into an integer matrix is truncated
// as the integer store truncates it (a negative one made 0 for a uint
// matrix), an int matrix converted to a uint matrix (or back) keeps its bits
// (a value computed in integers and a returned one too), a constant matrix
// the stand-ins folded holds the value the program's own types fold it to,
// a shift or bit operation of integer vectors takes a double operand (the
// vector mul() gives of an integer matrix) as its integers, and an
// operation the program computes
// in floats of an integer matrix converts the double stand-in to floats
// first. A built-in function glslang takes no double matrix for is called
// through a function of the front end's (see LineFixes.h); mul() there
// becomes the product here. What it cannot make exact it refuses, with a
// message that names the operation.
// Internal to the compiler helper.

#include <string>

namespace glslang {
class TIntermediate;
}

namespace d3d11gl {

// Edits `compiled` (the parse with stand-ins, as linked) where `typed` (the
// parse without integer stand-ins) says a value is an integer. Returns
// glslang-style error lines ("ERROR: file:line: 'op' : text") for each
// operation refused; empty when the stage compiles exactly.
std::string makeIntegerMatricesExact(glslang::TIntermediate& compiled, glslang::TIntermediate& typed);

// For a program without integer or boolean matrices: glslang hands a float
// matrix to GLSL functions that take only vectors (abs, min, clamp, floor,
// sin...) and compares matrices whole where HLSL compares each element
// (`m > 1`). Each such function becomes the matrix of its value on each
// column, each comparison the matrix of its elements' comparisons (and `!`
// of a matrix, converted or reduced by any or all, each element's `== 0`), and
// asfloat of floats (of a matrix too) gives their bits unchanged. Returns
// error lines as above for what is left that SPIR-V cannot hold.
std::string makeFloatMatrixOperationsElementwise(glslang::TIntermediate& compiled);

// asdouble of two uints becomes the packing of the two words into a double
// (glslang makes it a bitcast of a uint2, which the GLSL back end wrote as a
// conversion of the low word), and the store in the body of the front end's
// function of a double's words (doubleWordsFunction, ConstructRewrites.h)
// the unpacking of its parameter.
void makeDoubleWordsExact(glslang::TIntermediate& compiled);

// The operators `*` and `*=` of `compiled` that glslang made a product of a
// matrix and a vector or of matrices, as mul's, where Direct3D multiplies
// element by element, as error lines as above: those the rewrite could not
// tell the shapes of (a single row or column stands as a vector).
std::string operatorProductsRefused(glslang::TIntermediate& compiled);

// The operations of `typed` on integer or boolean matrices that their
// stand-ins cannot take (`~m`, `!b`, `b && c`), and overloads of a function
// that differ only in int against uint (or double), or bool against float,
// matrix types, as error lines as above.
std::string integerMatrixOperationsRefused(glslang::TIntermediate& typed);

// The structured buffers and stage inputs and outputs of `typed` that hold
// integer matrices, which their double stand-ins cannot read or write as
// 32-bit integers, as error lines as above.
std::string integerMatricesInStorageRefused(glslang::TIntermediate& typed);

} // namespace d3d11gl
