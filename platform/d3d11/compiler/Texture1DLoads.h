#pragma once
// The location of `Load` on a Texture1D is cast to int2, so that a scalar
// is promoted as for every other texture kind; that of `Load` on a Buffer or
// RWBuffer is cast to int, so that a vector gives its first component, as
// in Direct3D. Internal to the compiler helper.
#include "platform/d3d11/compiler/RewriteStep.h"

#include <set>
#include <string>
#include <vector>

namespace d3d11gl::rewriting {

// `texture1D`: the names of the program's Texture1D globals, for names the
// file's table does not know; a local or parameter decides by its own type.
std::vector<Edit> texture1DLoadEdits(const FileContext& file, const std::set<std::string>& texture1D);

} // namespace d3d11gl::rewriting
