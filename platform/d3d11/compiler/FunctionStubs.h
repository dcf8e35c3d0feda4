#pragma once
// A function of the program whose body holds an error, set aside so that
// glslang, which stops at its first error, reads on to the functions after
// it: its declaration becomes a prototype, the body blanked (its length and
// line breaks kept, so that every offset and line of the program stays) and
// calls of it still typed. Internal to the compiler helper.

#include "platform/d3d11/compiler/NameTable.h"
#include "platform/d3d11/compiler/RewriteTokens.h"

#include <optional>
#include <string>
#include <vector>

namespace d3d11gl {

// The index in `names.functionSpans()` of the function (with a body) whose
// declaration holds line `line` of the program; none where none does.
std::optional<size_t> functionHolding(
    const std::vector<rewriting::Token>& tokens, const rewriting::NameTable& names, int line);

// `program` (of `tokens`) with the function `span` made a prototype: the
// `{` of its body a `;`, the rest of the body blanks.
std::string withFunctionStubbed(
    const std::string& program, const std::vector<rewriting::Token>& tokens, const rewriting::FunctionSpan& span);

} // namespace d3d11gl
