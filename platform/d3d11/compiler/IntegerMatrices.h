#pragma once
// GLSL has no integer or boolean matrices: they are double (integers) or
// float (booleans) matrices of the same values in the GLSL (see the front
// end's stand-ins). This step converts each element, row or swizzle read
// from one back to its integer (or boolean) type, so that the arithmetic on
// it is the integer arithmetic Direct3D does: 7 / 2 is 3, and shifts and bit
// operations take it. A store stays a store (an element of a row,
// `m[1].y = 4`, `++`; the compiled tree's check makes its sum, difference
// or product integer, see IntegerMatrixCheck.h); a compound store into a
// whole matrix, a row or an element (`m *= x`, `m[1].xy += v`) is written
// as the operation and a store, `m = T(m) * (x)`, which computes in
// integers or, with a float operand (`m *= 2.0`), in floats whose value
// the store converts. An element handed to an `out` or `inout` parameter
// goes through an integer temporary that is written back as the call
// returns (after the statement for a call of a void function, which is a
// statement of its own). What a name is (an integer matrix, a member of
// which structure, a local that hides a global) comes from the table of
// names.
// Internal to the compiler helper.

#include "platform/d3d11/compiler/RewriteStep.h"

#include <vector>

namespace d3d11gl::rewriting {

// The edits to one file. The declaration scan's facts answer for names the
// table does not know (one declared in a macro, say).
std::vector<Edit> integerMatrixEdits(const FileContext& file);

} // namespace d3d11gl::rewriting
