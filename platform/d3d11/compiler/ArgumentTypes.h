#pragma once
// Why a call of a function of the program matches none of its declarations
// although it gives as many arguments as one takes: the first argument
// whose type (where the tokens tell it: a constant, a variable, a member or
// element of one, a swizzle, a numeric constructor) does not convert to its
// parameter's, as Direct3D's compiler says it. Internal to the compiler
// helper.

#include "platform/d3d11/compiler/NameTable.h"
#include "platform/d3d11/compiler/RewriteTokens.h"

#include <optional>
#include <string>
#include <vector>

namespace d3d11gl {

// The components of a scalar or vector type ("float" 1, "int3" 3); 0 for
// any other type (a matrix, a structure, an object).
size_t components(const std::string& type);

// The type of the argument [begin, end) of `t` where the tokens tell it: a
// constant, a variable, a member or element of one, a swizzle of a vector,
// a numeric constructor; none for another expression.
std::optional<std::string> typeOfArgument(
    const std::vector<rewriting::Token>& t, const rewriting::NameTable& names, size_t begin, size_t end);

// For the call whose name is token `call` of `t`: "X3017: 'f': cannot
// implicitly convert from 'float4' to 'L'" where one declaration takes as
// many arguments and an argument's type is known not to convert; a plain
// sentence where the declaration is one but the argument is not found;
// none where no declaration, or more than one, takes as many arguments.
std::optional<std::string> argumentMismatch(
    const std::vector<rewriting::Token>& t, const rewriting::NameTable& names, size_t call);

} // namespace d3d11gl
