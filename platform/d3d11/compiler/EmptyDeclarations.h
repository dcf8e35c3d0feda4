#pragma once
// Empty declarations among the members of a structure or a buffer, found
// by line. Internal to the compiler helper.

#include "platform/d3d11/compiler/NameTable.h"

#include <cstddef>
#include <string>
#include <vector>

namespace d3d11gl {

// The offsets in the text of the tokens `t` of each `;` on `line` (from 1)
// that ends an empty member declaration inside braces (the table of names
// `names` of `t` tells where the top level is): one right after `{` or
// another `;`, or after a lone name or a call of one (a macro that expanded
// to nothing in glslang's parse). glslang names only the line of such a `;`
// in an included file, not its column.
std::vector<size_t> emptyMemberDeclarationsOnLine(
    const std::vector<rewriting::Token>& t, const rewriting::NameTable& names, int line);

} // namespace d3d11gl
