#pragma once
// The semantics of an entry point's inputs and outputs as Direct3D's
// compiler checks them and glslang does not: a system value whose name no
// stage knows (`SV_Targt`, `SV_Positon`), or that a vertex or pixel stage
// does not take where it stands (SV_Position written by a pixel stage,
// SV_Target by a vertex stage), is an invalid input or output semantic of the
// target, and a vertex or pixel entry point's return value or parameter
// without a semantic is refused. Structures given or returned are checked
// member by member. A geometry entry point's [maxvertexcount(n)] out of
// the range 1 to 1024 is refused, and so is an InputPatch input below
// shader model 5. Internal to the compiler helper.

#include "platform/d3d11/compiler/Direct3DRefusals.h"
#include "platform/d3d11/compiler/NameTable.h"
#include "platform/d3d11/compiler/RewriteTokens.h"

#include <functional>
#include <string>
#include <vector>

namespace d3d11gl {

// One line of glslang's log form ("ERROR: file:line:column: X4502: text")
// for each semantic of the entry point `entry` of `program` that a compile
// for `target` ("ps_5_0") refuses; empty when there is none or the entry
// point is not found (or declared with more than one body).
std::string entrySemanticsRefused(const std::vector<rewriting::Token>& program, const rewriting::NameTable& names,
    const std::string& entry, const std::string& target,
    const std::function<TokenPlace(const rewriting::Token&)>& place);

// Whether `semantic` names a system value of Direct3D 11 (SV_Position,
// SV_Target3...), whatever its letters' case and index.
bool isSystemValueName(const std::string& semantic);

} // namespace d3d11gl
