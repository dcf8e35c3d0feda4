#pragma once
// Direct3D casts a vector to an array of its scalars, `(uint[4])uint4(...)`;
// glslang 12 takes the cast for a constructor of the array from one
// element and refuses it. The cast becomes a call of a function that
// returns the array, defined in the preamble for each element type and
// size the program casts to. Internal to the compiler helper.

#include "platform/d3d11/compiler/RewriteTokens.h"

#include <string>
#include <vector>

namespace d3d11gl {

// Edits to the text of the tokens `t` that write each `(T[N]) operand` (T a
// scalar type, N from 2 to 4) as `d3d11gl_as_T_N(operand)`; lines stay.
std::vector<rewriting::Edit> arrayCastEdits(const std::vector<rewriting::Token>& t);

// The definitions of the functions those calls need for `preprocessed`
// (the whole program): for each T and N, an array type and its function.
std::string arrayCastFunctions(const std::string& preprocessed);
std::string arrayCastFunctions(const std::vector<rewriting::Token>& preprocessed);

} // namespace d3d11gl
