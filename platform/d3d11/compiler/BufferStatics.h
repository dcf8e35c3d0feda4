#pragma once
// A `static` declaration inside a cbuffer or tbuffer moves behind the
// buffer: it is a global of its own, not part of the buffer. Internal to the
// compiler helper.
#include "platform/d3d11/compiler/NameTable.h"
#include "platform/d3d11/compiler/RewriteTokens.h"

#include <string>
#include <vector>

namespace d3d11gl::rewriting {

// The edits to `text`, lexed as `t`, whose table of names `names` gives the
// buffers' member declarations; none when no static stands in a buffer.
std::vector<Edit> bufferStaticEdits(const std::string& text, const std::vector<Token>& t, const NameTable& names);

} // namespace d3d11gl::rewriting
