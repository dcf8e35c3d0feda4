#pragma once
// A `static` declaration inside a cbuffer or tbuffer moves behind the
// buffer: it is a global of its own, not part of the buffer. Internal to the
// compiler helper.
#include "platform/d3d11/compiler/RewriteTokens.h"

#include <string>
#include <vector>

namespace d3d11gl::rewriting {

// The edits to `text`, lexed as `t`; none when no static stands in a buffer.
std::vector<Edit> bufferStaticEdits(const std::string& text, const std::vector<Token>& t);

} // namespace d3d11gl::rewriting
