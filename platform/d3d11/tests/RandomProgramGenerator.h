#pragma once
// Random well-typed HLSL programs over the language's value core, each with
// the value Direct3D's rules give it (ReferenceEvaluator). A program is made
// from a seed and its name alone, so that any program of a long run can be
// made again by itself. Programs whose value is not defined (see
// ReferenceEvaluator.h) are drawn again from the next seed.

#include "platform/d3d11/tests/RandomProgram.h"

#include <cstdint>
#include <string>

namespace d3d11gl::test::randomprogram {

// Integer (int and uint) matrices are left out unless asked for: the layer
// emulates them, and random programs found these faults of it (each drawn
// with the variables of the cbuffer Inputs):
// - `(sign(F0.y) * int2x2(9, 7, 6, 5)) | int2x2(1, 2, 3, 4)` crashes the
//   compiler helper (signal 11), as does `h(uint2x2(U0))` of a function
//   `uint2x2 h(uint2x2 p)`;
// - `~m` of an integer matrix is refused ("compute it row by row");
//   `~mul(int4x4(I0, I0, I0, I0), I0)` and `v <<= mul(I0.xyz, m)` of an int3x3
//   m are refused with a message about overloads of the layer's stand-ins
//   at "(temporary)(61,1)";
// - `m <<= 2` of an integer matrix is refused ("the operator of this
//   assignment does not take operands of these types");
// - a comparison of matrices of more than one row and column folded from
//   constants gives the first elements' comparison for every element, and
//   a cast of a matrix comparison to a matrix type is refused (see
//   IntegerMatrixOperationDrawTest).
struct GeneratorOptions {
    bool integerMatrices = false;
};

struct Generated {
    Program program;
    Value expected;
    uint64_t seed = 0; // the seed that made it, after any draws again
};

// Program number `index` of the run of `seed`; its functions are named
// after `name` (`name` is the main function, `name_h0`... its helpers).
Generated generateProgram(uint64_t seed, int index, const std::string& name, const GeneratorOptions& options = {});

// The one program drawn from exactly `seed` (it may be one the evaluator
// refuses): for making a program of a run again.
Program programOfSeed(uint64_t seed, const std::string& name, const GeneratorOptions& options = {});

} // namespace d3d11gl::test::randomprogram
