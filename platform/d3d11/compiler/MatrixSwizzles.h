#pragma once
// A matrix swizzle of several elements, `m._m00_m10` or `m._11_21`, is
// built from single elements, which glslang translates; where the matrix is
// an expression that calls, assigns or increments (or a macro's parameter),
// it goes through a function that takes the matrix, so that it is evaluated
// once (matrixSwizzleFunctions defines those). A statement that stores into
// such a swizzle stores each element from a temporary. `matrix<T, R, C>` becomes
// `TRxC`, so that integer and boolean matrices written either way compile
// as the same stand-in, and `vector<T, N>` becomes `TN`, which glslang reads
// for every element type. Internal to the compiler helper.
#include "platform/d3d11/compiler/RewriteStep.h"

#include <vector>

namespace d3d11gl::rewriting {

// `inDefine`: the tokens are a macro's replacement list, whose names may
// be parameters standing for any expression.
std::vector<Edit> matrixSwizzleEdits(const FileContext& file, bool inDefine);

std::vector<Edit> matrixTemplateEdits(const std::vector<Token>& t);

} // namespace d3d11gl::rewriting
