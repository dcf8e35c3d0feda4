#pragma once
// Names declared twice where Direct3D's compiler refuses it and glslang
// does not: a global variable declared again (a member of a cbuffer or
// tbuffer is a global too), a structure defined again, a member of a
// structure declared again. Internal
// to the compiler helper.

#include "platform/d3d11/compiler/Direct3DRefusals.h"
#include "platform/d3d11/compiler/NameTable.h"
#include "platform/d3d11/compiler/RewriteTokens.h"

#include <functional>
#include <string>
#include <vector>

namespace d3d11gl {

// One line of glslang's log form ("ERROR: file:line:column: X3003:
// redefinition of 'name'") at each second declaration of a name of
// `program`; empty when there is none.
std::string redefinitionsRefused(const std::vector<rewriting::Token>& program, const rewriting::NameTable& names,
    const std::function<TokenPlace(const rewriting::Token&)>& place);

} // namespace d3d11gl
