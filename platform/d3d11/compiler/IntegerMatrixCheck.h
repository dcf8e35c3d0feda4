#pragma once
// The stage is compiled with integer and boolean matrices as float matrices
// of the same values (see the front end's stand-ins), which SPIR-V can hold.
// A second parse of the same text keeps glslang's own integer matrix types;
// where the two parses give a node at the same place of the source an integer
// type and a float type, the compiled tree computes in floats what the
// program computes in integers. This step finds those nodes in the compiled
// tree and makes each exact where it can: a division becomes an integer
// division, a float value stored into or made into an integer matrix is
// truncated as the integer store truncates it. What it cannot make exact it
// refuses, with a message that names the operation. A variable, parameter,
// function result or static holds an integer matrix's integers as float
// values, exact up to 2^24: a constant beyond that is refused; a value read
// at run time beyond it is rounded, and +, - and * compute in floats (exact
// while operands and results stay within 2^24). Only constant buffers keep
// all 32 bits (see translateToGlsl).
// Internal to the compiler helper.

#include <string>

namespace glslang {
class TIntermediate;
}

namespace d3d11gl {

// Edits `compiled` (the float stand-in parse, as linked) where `typed` (the
// parse without integer stand-ins) says a value is an integer. Returns
// glslang-style error lines ("ERROR: file:line: 'op' : text") for each
// operation refused; empty when the stage compiles exactly.
std::string makeIntegerMatricesExact(glslang::TIntermediate& compiled, glslang::TIntermediate& typed);

// For a program without integer or boolean matrices: glslang hands a float
// matrix to GLSL functions that take only vectors (abs, min, clamp, floor,
// sin...) and compares matrices whole where HLSL compares each element
// (`m > 1`). Each such function becomes the matrix of its value on each
// column, each comparison the matrix of its elements' comparisons. Returns
// error lines as above for what is left that SPIR-V cannot hold.
std::string makeFloatMatrixOperationsElementwise(glslang::TIntermediate& compiled);

// The operations of `typed` on integer or boolean matrices that their float
// stand-ins cannot take (`~m`, `!b`, `b && c`), and overloads of a function
// that differ only in integer against float matrix types, as error lines as
// above.
std::string integerMatrixOperationsRefused(glslang::TIntermediate& typed);

} // namespace d3d11gl
