#pragma once
// Functions that return a value on some paths and run off their end on
// others, which glslang takes and Direct3D's compiler refuses ("X3507:
// 'pick': Not all control paths return a value"). Read from the tokens: a
// block returns when one of its statements does, an `if` when both its
// branches do, and one of a literal condition (`if (1)`) when the branch
// that condition takes does; `discard` is no return. A function whose paths
// run through a loop or a switch that returns is left alone, as is one whose
// body this reader does not follow. Internal to the compiler helper.

#include "platform/d3d11/compiler/Direct3DRefusals.h"
#include "platform/d3d11/compiler/NameTable.h"
#include "platform/d3d11/compiler/RewriteTokens.h"

#include <functional>
#include <string>
#include <vector>

namespace d3d11gl {

// One line of glslang's log form ("ERROR: file:line:column: X3507: ...") at
// the name of each such function of `program`; empty when there is none.
std::string returnPathsRefused(const std::vector<rewriting::Token>& program, const rewriting::NameTable& names,
    const std::function<TokenPlace(const rewriting::Token&)>& place);

} // namespace d3d11gl
