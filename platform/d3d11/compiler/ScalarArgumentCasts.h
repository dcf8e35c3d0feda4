#pragma once
// On request, the arguments of a call that Direct3D would truncate from a
// vector to a scalar parameter get an explicit cast. Internal to the
// compiler helper.
#include "platform/d3d11/compiler/RewriteTokens.h"
#include "platform/d3d11/compiler/SourceScanner.h"

#include <string>
#include <vector>

namespace d3d11gl::rewriting {

// The casts of the scalar input arguments of the calls to `function` on
// `line`, whose parameters are `parameters`.
std::vector<Edit> scalarArgumentCastEdits(const std::vector<Token>& t, int line, const std::string& function,
    const std::vector<DeclaredParameter>& parameters);

} // namespace d3d11gl::rewriting
